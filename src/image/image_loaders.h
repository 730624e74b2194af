// CImageLoaders: the registry that picks an image decoder for a file name
// and opens the file through the engine's file service.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/image_loader.h"

namespace quorvel {

class CFileFactory;

class CImageLoaders : public IImageLoader {
public:
    // files hands out the file objects that names are opened with.
    explicit CImageLoaders(std::shared_ptr<CFileFactory> files);

    // The registry claims no extension of its own.
    void getExtensions(std::vector<std::string>& extensions) const override;
    // Tries every decoder in registration order until one succeeds. True on failure.
    bool load(ISurface& surface, CFile& file) override;
    // Appends a decoder. True on failure: none given, or already listed.
    bool add(std::shared_ptr<IImageLoader> loader);
    // Every decoder takes the limit.
    void setByteLimit(int64_t bytes) override;
    // Opens name (or, when that fails, name + "." + each decoder's
    // extensions in registration order) and decodes it. True on failure.
    bool loadFile(ISurface& surface, const std::string& name);

    const std::vector<std::shared_ptr<IImageLoader>>& getLoaders() const { return m_loaders; }

private:
    std::shared_ptr<CFileFactory> m_files;
    std::vector<std::shared_ptr<IImageLoader>> m_loaders;
};

}  // namespace quorvel
