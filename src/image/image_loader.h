// IImageLoader: one image decoder. It fills a surface from an opened file.
#pragma once

#include <cstdint>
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

    // The most bytes of pixels one decode may make; a picture whose header
    // asks for more fails before anything is allocated for it.
    virtual void setByteLimit(int64_t bytes) { m_byteLimit = bytes; }
    int64_t byteLimit() const { return m_byteLimit; }

protected:
    int64_t m_byteLimit = INT64_MAX;
};

}  // namespace quorvel
