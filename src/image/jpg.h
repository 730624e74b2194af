// CJpg: the JPEG decoder. A colour image may come with a second, greyscale
// JPEG that supplies its alpha (the movie frames of the MJA format do).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image_loader.h"

namespace quorvel {

class CJpg : public IImageLoader {
public:
    void getExtensions(std::vector<std::string>& extensions) const override;
    // Reads the whole file and decodes it without alpha. True on failure.
    bool load(ISurface& surface, CFile& file) override;
    // Colour (3 components) gives format 1, or format 2 when alpha data is
    // given; greyscale gives format 0 and takes no alpha. The alpha image must
    // have the colour image's size. True on failure.
    bool decodeMemory(ISurface& surface, const uint8_t* data, size_t size, const uint8_t* alphaData = nullptr,
                      size_t alphaSize = 0);

private:
    // The decoded alpha image, one byte per pixel, row after row; kept
    // between decodes so that movie frames do not allocate it again.
    std::vector<uint8_t> m_alpha;
};

}  // namespace quorvel
