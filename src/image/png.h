// CPng: the PNG decoder (any colour type into a surface of format 0, 1 or 2)
// and the encoder that writes layer images and screenshots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/image_loader.h"

namespace quorvel {

class CPng : public IImageLoader {
public:
    // Where encode puts its bytes. write answers true on failure.
    class IWriter {
    public:
        virtual ~IWriter() = default;
        virtual bool write(const uint8_t* bytes, size_t length) = 0;
    };

    // A growing block: writing doubles the capacity until the bytes fit. A
    // writer made without a block only counts the bytes it is given, which
    // tells the size of an encoding without storing it.
    class CMemoryWriter : public IWriter {
    public:
        static constexpr size_t kInitialCapacity = 102400;

        explicit CMemoryWriter(size_t capacity = kInitialCapacity);
        static CMemoryWriter Counter() { return CMemoryWriter(CountOnly{}); }

        bool write(const uint8_t* bytes, size_t length) override;

        std::unique_ptr<uint8_t[]> data;
        size_t capacity = 0;
        size_t used = 0;

    private:
        struct CountOnly {};
        explicit CMemoryWriter(CountOnly) {}
    };

    using TextMap = std::map<std::string, std::string>;

    void getExtensions(std::vector<std::string>& extensions) const override;
    // The first 16 bytes must be the signature and an IHDR chunk; then the
    // whole file is decoded. True on failure.
    bool load(ISurface& surface, CFile& file) override;
    // The same from bytes in memory.
    bool decodeMemory(ISurface& surface, const uint8_t* data, size_t size);

    // Unfiltered 8-bit PNG of the surface: RGB for format 1, RGBA for format
    // 2, grey otherwise; every text entry becomes a tEXt chunk. True on failure.
    bool encode(ISurface& surface, IWriter& writer, const TextMap& text);
    bool encodeToMemory(ISurface& surface, CMemoryWriter& buffer);

    // The text chunks (keyword -> text) of the last image decoded.
    const TextMap& getText() const { return m_text; }

private:
    TextMap m_text;
};

}  // namespace quorvel
