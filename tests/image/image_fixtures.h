// Makers of small PNG and JPEG files for the decoder tests, written with
// libpng and libjpeg directly so that they do not depend on our encoder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fs/file.h"

namespace quorvel::test {

struct CPngPicture {
    int width = 1;
    int height = 1;
    int colorType = 0;  // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int depth = 8;
    bool interlaced = false;
    // Sample values, row after row, pixel after pixel, channel after channel
    // (palette images: one index per pixel).
    std::vector<uint16_t> samples;
    std::vector<uint8_t> palette;       // red, green, blue per entry
    std::vector<uint8_t> transparency;  // tRNS of a palette image; empty: none
    std::map<std::string, std::string> text;
};

int ChannelCount(int colorType);
std::string MakePng(const CPngPicture& picture);

// components 3 (RGB bytes), 1 (grey bytes) or 4 (CMYK bytes).
std::string MakeJpeg(int width, int height, int components, const std::vector<uint8_t>& pixels,
                     int quality = 95, bool progressive = false);

// libjpeg's own decoding of data into RGB (components 3) or grey (1) bytes.
struct CDecodedJpeg {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};
CDecodedJpeg DecodeJpegReference(const std::string& data, int components);

// The raw content of a PNG as libpng reads it without any transformation.
struct CDecodedPng {
    int width = 0;
    int height = 0;
    int colorType = -1;
    int depth = 0;
    std::vector<uint8_t> rows;  // row after row, as stored
    std::map<std::string, std::string> text;
};
CDecodedPng DecodePngRaw(const std::string& data);

// A file over bytes in memory, for decoders that are handed an opened file.
class CMemoryFile : public CFile {
public:
    explicit CMemoryFile(std::string bytes) : m_bytes(std::move(bytes)) { m_path = "memory"; }
    bool Open(const std::string&) override { return true; }
    size_t Read(void* buffer, size_t length) override;
    int Seek(int64_t offset, int origin) override;
    int64_t Tell() override { return m_position; }
    int64_t GetSize() override { return int64_t(m_bytes.size()); }
    int Close() override { return 0; }

private:
    std::string m_bytes;
    int64_t m_position = 0;
};

}  // namespace quorvel::test
