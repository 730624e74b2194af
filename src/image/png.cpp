// CPng over libpng. libpng reports errors by longjmp, which skips C++
// destructors: the functions that call setjmp own nothing with a destructor,
// and everything that outlives an error sits in a job record of the caller.
#include "image/png.h"

// libpng's header declares png_init_io over a FILE*; this file reads and
// writes through CFile and memory and never opens a stream.
#define QUORVEL_FORBIDDEN_ALLOW_FILE
#include "base/forbidden.h"
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fs/file.h"
#include "gfx/surface.h"

namespace quorvel {

namespace {

// libpng allocates a chunk's buffer from its declared length before reading
// its bytes, so a few bytes claiming a 700 MB text chunk would allocate 700 MB.
// Nothing a real image needs comes near this: rows of the widest surface take
// 256 KiB, and libpng keeps one ancillary chunk under 8 MB.
constexpr png_alloc_size_t kMaxAllocation = png_alloc_size_t{16} << 20;

png_voidp Allocate(png_structp, png_alloc_size_t size)
{
    return size > kMaxAllocation ? nullptr : std::malloc(size);
}

void Free(png_structp, png_voidp block)
{
    std::free(block);
}

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Signature, then the first chunk's length and a type that must be IHDR.
bool HasPngHeader(const uint8_t* bytes, size_t size)
{
    return size >= 16 && std::memcmp(bytes, kSignature, 8) == 0 && std::memcmp(bytes + 12, "IHDR", 4) == 0;
}

[[noreturn]] void OnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// A damaged ancillary chunk is no reason to print anything.
void OnWarning(png_structp, png_const_charp) {}

struct CSource {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length)
{
    auto* source = static_cast<CSource*>(png_get_io_ptr(png));
    if (length > source->size - source->offset) png_error(png, "truncated");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

struct CReadJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    CSource source{};
    ISurface* surface = nullptr;
    bool locked = false;
    int64_t byteLimit = INT64_MAX;
};

// Sets the transformations for the image's colour type and depth and
// answers the surface format they produce; -1 for a colour type we do not read.
int ChooseTransforms(png_structp png, png_infop info, int colorType, int depth)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (depth == 16) png_set_strip_16(png);
        return ISurface::PIXEL_8;
    case PNG_COLOR_TYPE_RGB:
        if (depth == 16) png_set_strip_16(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        return ISurface::PIXEL_32;
    case PNG_COLOR_TYPE_PALETTE:
        png_set_palette_to_rgb(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_set_tRNS_to_alpha(png);
            return ISurface::PIXEL_32_ALPHA;
        }
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        return ISurface::PIXEL_32;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        if (depth == 16) png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        return ISurface::PIXEL_32_ALPHA;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        if (depth == 16) png_set_strip_16(png);
        return ISurface::PIXEL_32_ALPHA;
    default:
        return -1;
    }
}

// The whole libpng read, straight into the surface rows. True on failure.
bool ReadImage(CReadJob& job)
{
    png_structp png = job.png;
    png_infop info = job.info;
    if (setjmp(png_jmpbuf(png))) return true;

    png_set_read_fn(png, &job.source, ReadFromMemory);
    // libpng refuses an absurd header before anything is allocated for it.
    png_set_user_limits(png, CSurface::kMaxSide, CSurface::kMaxSide);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    const int format = ChooseTransforms(png, info, colorType, depth);
    if (format < 0) return true;
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    // The rows go straight into the surface, so libpng's row must be exactly a surface row.
    const size_t pixelBytes = format == ISurface::PIXEL_8 ? 1 : 4;
    if (png_get_rowbytes(png, info) != size_t{width} * pixelBytes) return true;
    const uint64_t bytes = uint64_t{width} * height * pixelBytes;
    if (bytes > uint64_t(CSurface::kMaxBytes) || bytes > uint64_t(std::max<int64_t>(0, job.byteLimit))) return true;

    ISurface& surface = *job.surface;
    if (surface.create(int32_t(width), int32_t(height), format, 0)) return true;
    surface.lock();
    job.locked = true;
    // Interlaced images come in passes; each pass fills in pixels of rows
    // that already hold the earlier passes.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            uint8_t* row = surface.getRow(int32_t(y));
            if (!row) return true;
            png_read_row(png, row, nullptr);
        }
    }
    return false;
}

struct CWriteJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    CPng::IWriter* writer = nullptr;
    ISurface* surface = nullptr;
    png_text* text = nullptr;
    int textCount = 0;
};

void WriteToWriter(png_structp png, png_bytep bytes, size_t length)
{
    auto* writer = static_cast<CPng::IWriter*>(png_get_io_ptr(png));
    if (writer->write(bytes, length)) png_error(png, "write failed");
}

void FlushNothing(png_structp) {}

// The whole libpng write from the surface rows (locked by the caller). True on failure.
bool WriteImage(CWriteJob& job)
{
    png_structp png = job.png;
    png_infop info = job.info;
    if (setjmp(png_jmpbuf(png))) return true;

    ISurface& surface = *job.surface;
    const int32_t format = surface.getFormat();
    const int colorType = format == ISurface::PIXEL_32 ? PNG_COLOR_TYPE_RGB
                          : format == ISurface::PIXEL_32_ALPHA ? PNG_COLOR_TYPE_RGB_ALPHA
                                                               : PNG_COLOR_TYPE_GRAY;
    png_set_write_fn(png, job.writer, WriteToWriter, FlushNothing);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(surface.getWidth()), png_uint_32(surface.getHeight()), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job.textCount > 0) png_set_text(png, info, job.text, job.textCount);
    png_write_info(png, info);
    png_set_bgr(png);
    // Format 1 keeps an unused fourth byte in every pixel; RGB drops it.
    if (format == ISurface::PIXEL_32) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int32_t y = 0; y < surface.getHeight(); ++y) {
        uint8_t* row = surface.getRow(y);
        if (!row) return true;
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return false;
}

}  // namespace

CPng::CMemoryWriter::CMemoryWriter(size_t initialCapacity)
    : data(new (std::nothrow) uint8_t[initialCapacity ? initialCapacity : 1]),
      capacity(data ? (initialCapacity ? initialCapacity : 1) : 0)
{
}

bool CPng::CMemoryWriter::write(const uint8_t* bytes, size_t length)
{
    if (!data) {
        used += length;
        return false;
    }
    if (length > capacity - used) {
        size_t grown = capacity;
        while (length > grown - used) {
            if (grown > SIZE_MAX / 2) return true;
            grown *= 2;
        }
        // libpng calls this from C frames: a failed allocation must not throw through them.
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[grown]);
        if (!block) return true;
        std::memcpy(block.get(), data.get(), used);
        data = std::move(block);
        capacity = grown;
    }
    std::memcpy(data.get() + used, bytes, length);
    used += length;
    return false;
}

void CPng::getExtensions(std::vector<std::string>& extensions) const
{
    extensions.push_back("png");
    extensions.push_back("PNG");
}

bool CPng::load(ISurface& surface, CFile& file)
{
    uint8_t header[16];
    if (file.Seek(0, 0) != 0 || file.Read(header, sizeof header) != sizeof header) return true;
    if (!HasPngHeader(header, sizeof header)) return true;
    const int64_t size = file.GetSize();
    if (size < 16 || file.Seek(0, 0) != 0) return true;
    try {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        if (file.Read(bytes.data(), bytes.size()) != bytes.size()) return true;
        return decodeMemory(surface, bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        return true;
    }
}

bool CPng::decodeMemory(ISurface& surface, const uint8_t* data, size_t size)
{
    m_text.clear();
    if (!data || !HasPngHeader(data, size)) return true;

    CReadJob job;
    job.byteLimit = byteLimit();
    job.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning, nullptr, Allocate, Free);
    if (!job.png) return true;
    job.info = png_create_info_struct(job.png);
    if (!job.info) {
        png_destroy_read_struct(&job.png, nullptr, nullptr);
        return true;
    }
    job.source = CSource{data, size, 0};
    job.surface = &surface;

    bool failed = true;
    try {
        failed = ReadImage(job);
        png_textp text = nullptr;
        int count = 0;
        if (png_get_text(job.png, job.info, &text, &count) > 0) {
            for (int i = 0; i < count; ++i)
                if (text[i].key && text[i].text) m_text[text[i].key] = text[i].text;
        }
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (job.locked) {
        if (!failed) surface.commitPixels();
        surface.unlock();
    }
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    return failed;
}

bool CPng::encode(ISurface& surface, IWriter& writer, const TextMap& text)
{
    if (surface.getWidth() < 1 || surface.getHeight() < 1) return true;

    // libpng wants writable keyword and text pointers; it only reads them.
    std::vector<png_text> chunks;
    chunks.reserve(text.size());
    for (const auto& [keyword, value] : text) {
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = const_cast<char*>(keyword.c_str());
        chunk.text = const_cast<char*>(value.c_str());
        chunk.text_length = value.size();
        chunks.push_back(chunk);
    }

    CWriteJob job;
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!job.png) return true;
    job.info = png_create_info_struct(job.png);
    if (!job.info) {
        png_destroy_write_struct(&job.png, nullptr);
        return true;
    }
    job.writer = &writer;
    job.surface = &surface;
    job.text = chunks.data();
    job.textCount = int(chunks.size());

    surface.lock();
    const bool failed = WriteImage(job);
    surface.unlock();
    png_destroy_write_struct(&job.png, &job.info);
    return failed;
}

bool CPng::encodeToMemory(ISurface& surface, CMemoryWriter& buffer)
{
    return encode(surface, buffer, TextMap{});
}

}  // namespace quorvel
