// CJpg over libjpeg(-turbo). libjpeg leaves an error by longjmp, which skips
// C++ destructors: the functions that call setjmp own nothing with a
// destructor, and the decompressor lives in the caller, which destroys it.
#include "image/jpg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

// libjpeg's header declares its stdio source and destination over FILE*;
// this file decodes from memory and never opens a stream.
#define QUORVEL_FORBIDDEN_ALLOW_FILE
#include "base/forbidden.h"
#include <jpeglib.h>

#include "fs/file.h"
#include "gfx/surface.h"

namespace quorvel {

namespace {

struct CErrorManager {
    jpeg_error_mgr manager;  // first, so libjpeg's pointer is also ours
    std::jmp_buf jump;
};

[[noreturn]] void OnErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<CErrorManager*>(info->err)->jump, 1);
}

// Warnings (corrupt data that libjpeg works around) are not printed.
void OnOutputMessage(j_common_ptr) {}

bool SizeAllowed(uint64_t width, uint64_t height, uint64_t pixelBytes, int64_t limit = INT64_MAX)
{
    return width >= 1 && height >= 1 && width <= uint64_t(CSurface::kMaxSide) &&
           height <= uint64_t(CSurface::kMaxSide) && width * height * pixelBytes <= uint64_t(CSurface::kMaxBytes) &&
           width * height * pixelBytes <= uint64_t(std::max<int64_t>(0, limit));
}

struct CJob {
    jpeg_decompress_struct info;
    CErrorManager error;

    CJob()
    {
        std::memset(&info, 0, sizeof info);
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = OnErrorExit;
        error.manager.output_message = OnOutputMessage;
    }
    ~CJob() { jpeg_destroy_decompress(&info); }
    CJob(const CJob&) = delete;
    CJob& operator=(const CJob&) = delete;
};

struct CAlphaTarget {
    std::vector<uint8_t>* buffer;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Decodes a JPEG as greyscale into the alpha buffer. True on failure.
bool DecodeAlpha(CJob& job, const uint8_t* data, size_t size, CAlphaTarget& target)
{
    jpeg_decompress_struct& info = job.info;
    if (setjmp(job.error.jump)) return true;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (!SizeAllowed(info.image_width, info.image_height, 1)) return true;
    info.out_color_space = JCS_GRAYSCALE;
    const size_t bytes = size_t{info.image_width} * info.image_height;
    // Grown when too small, never shrunk.
    if (target.buffer->size() < bytes) target.buffer->resize(bytes);
    jpeg_start_decompress(&info);
    if (info.output_width != info.image_width || info.output_height != info.image_height ||
        info.output_components != 1)
        return true;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = target.buffer->data() + size_t{info.output_scanline} * info.output_width;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) return true;
    }
    target.width = info.image_width;
    target.height = info.image_height;
    return false;
}

struct CColourTarget {
    ISurface* surface;
    const uint8_t* alpha = nullptr;  // width x height bytes, or none
    uint32_t alphaWidth = 0;
    uint32_t alphaHeight = 0;
    bool locked = false;
    int64_t byteLimit = INT64_MAX;
};

// Decodes the colour image into the surface rows, as blue, green, red and
// a filler byte that the alpha image then replaces. True on failure.
bool DecodeColour(CJob& job, const uint8_t* data, size_t size, CColourTarget& target)
{
    jpeg_decompress_struct& info = job.info;
    if (setjmp(job.error.jump)) return true;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);

    int format;
    size_t pixelBytes;
    if (info.num_components == 3) {
        format = target.alpha ? ISurface::PIXEL_32_ALPHA : ISurface::PIXEL_32;
        info.out_color_space = JCS_EXT_BGRX;
        pixelBytes = 4;
    } else if (info.num_components == 1 && !target.alpha) {
        format = ISurface::PIXEL_8;
        info.out_color_space = JCS_GRAYSCALE;
        pixelBytes = 1;
    } else {
        return true;
    }
    // The alpha bytes are read pixel for pixel beside the colour ones.
    if (target.alpha && (info.image_width != target.alphaWidth || info.image_height != target.alphaHeight))
        return true;
    if (!SizeAllowed(info.image_width, info.image_height, pixelBytes, target.byteLimit)) return true;

    ISurface& surface = *target.surface;
    if (surface.create(int32_t(info.image_width), int32_t(info.image_height), format, 0)) return true;
    surface.lock();
    target.locked = true;
    jpeg_start_decompress(&info);
    if (info.output_width != info.image_width || info.output_height != info.image_height ||
        size_t(info.output_components) != pixelBytes)
        return true;
    const size_t width = info.output_width;
    while (info.output_scanline < info.output_height) {
        const size_t y = info.output_scanline;
        JSAMPROW row = surface.getRow(int32_t(y));
        if (!row) return true;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) return true;
        if (target.alpha) {
            const uint8_t* alpha = target.alpha + y * width;
            for (size_t x = 0; x < width; ++x) row[x * 4 + 3] = alpha[x];
        }
    }
    return false;
}

}  // namespace

void CJpg::getExtensions(std::vector<std::string>& extensions) const
{
    for (const char* extension : {"jpg", "jpeg", "JPG", "JPEG"}) extensions.push_back(extension);
}

bool CJpg::load(ISurface& surface, CFile& file)
{
    if (file.Seek(0, 0) != 0) return true;
    const int64_t size = file.GetSize();
    if (size < 2) return true;
    try {
        // The slack past the end stays zero; the decoder is told the file's own size.
        std::vector<uint8_t> bytes(size_t(size) + 4096);
        if (file.Read(bytes.data(), size_t(size)) != size_t(size)) return true;
        return decodeMemory(surface, bytes.data(), size_t(size));
    } catch (const std::bad_alloc&) {
        return true;
    }
}

bool CJpg::decodeMemory(ISurface& surface, const uint8_t* data, size_t size, const uint8_t* alphaData,
                        size_t alphaSize)
{
    if (!data || size < 2 || data[0] != 0xFF || data[1] != 0xD8) return true;
    try {
        CColourTarget colour{&surface};
        colour.byteLimit = byteLimit();
        if (alphaData) {
            CAlphaTarget alpha{&m_alpha};
            CJob job;
            if (DecodeAlpha(job, alphaData, alphaSize, alpha)) return true;
            colour.alpha = m_alpha.data();
            colour.alphaWidth = alpha.width;
            colour.alphaHeight = alpha.height;
        }
        bool failed;
        {
            CJob job;
            failed = DecodeColour(job, data, size, colour);
        }
        if (colour.locked) {
            if (!failed) surface.commitPixels();
            surface.unlock();
        }
        return failed;
    } catch (const std::bad_alloc&) {
        return true;
    }
}

}  // namespace quorvel
