// IImageLoader: one image decoder. It fills a surface from an opened file.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

class CFile;
class ISurface;

class IImageLoader {
public:
    virtual ~IImageLoader() = default;
    // Appends the file extensions this decoder claims, in its order.
    virtual void getExtensions(std::vector<std::string>& extensions) const = 0;
    // Decodes file (opened, at any position) into surface. True on failure;
    // the surface is then unusable.
    virtual bool load(ISurface& surface, CFile& file) = 0;
};

}  // namespace quorvel
