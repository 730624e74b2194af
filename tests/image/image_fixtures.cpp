// Makers of PNG and JPEG test files over libpng and libjpeg.
#include "image/image_fixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

namespace quorvel::test {

namespace {

// Write callback for libpng. The io pointer set in WritePng is the output string, so each block
// libpng emits is appended to it in order.
void AppendToString(png_structp png, png_bytep bytes, size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(bytes), length);
}

// Flush callback with nothing to do, because the output is a string in memory.
void NoFlush(png_structp) {}

// One row of samples packed as PNG stores them: several per byte below 8
// bits, most significant first; two bytes, big-endian, at 16.
std::vector<uint8_t> PackRow(const CPngPicture& picture, int y)
{
    // Samples are row-major with channels per pixel, so row y starts at y * width * channels.
    // Palette pictures count one channel, the index.
    const int channels = ChannelCount(picture.colorType);
    const size_t count = size_t(picture.width) * channels;
    const uint16_t* samples = picture.samples.data() + size_t(y) * count;
    std::vector<uint8_t> row;
    if (picture.depth == 16) {
        for (size_t i = 0; i < count; ++i) {
            row.push_back(uint8_t(samples[i] >> 8));
            row.push_back(uint8_t(samples[i] & 0xFF));
        }
    } else if (picture.depth == 8) {
        for (size_t i = 0; i < count; ++i) row.push_back(uint8_t(samples[i]));
    } else {
        const int perByte = 8 / picture.depth;
        // The bytes start at zero because samples are ORed in. Rounding up leaves the unused low
        // bits of the last byte at 0.
        row.assign((count + perByte - 1) / perByte, 0);
        for (size_t i = 0; i < count; ++i) {
            // Example: depth 2 with 5 samples gives perByte 4 and (5 + 3) / 4 = 2 bytes. Sample 1
            // lands at shift 8 - 2 * 2 = 4 of byte 0, and sample 4 at shift 6 of byte 1.
            const int shift = 8 - picture.depth * (int(i % perByte) + 1);
            // Samples are not masked, so each must fit in depth bits or it spills into the next
            // sample's bits.
            row[i / perByte] |= uint8_t(samples[i] << shift);
        }
    }
    return row;
}

bool WritePng(png_structp png, png_infop info, const CPngPicture& picture, std::vector<png_bytep>& rows,
              std::vector<png_text>& text, std::string& out)
{
    // libpng reports errors by a longjmp back to this point, which makes the function return true.
    // The caller destroys the structs either way.
    if (setjmp(png_jmpbuf(png))) return true;
    png_set_write_fn(png, &out, AppendToString, NoFlush);
    // IHDR is set first because png_write_info emits PLTE, tRNS and text from the same info.
    png_set_IHDR(png, info, picture.width, picture.height, picture.depth, picture.colorType,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!picture.palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(picture.palette.data()),
                     int(picture.palette.size() / 3));
    if (!picture.transparency.empty())
        png_set_tRNS(png, info, picture.transparency.data(), int(picture.transparency.size()), nullptr);
    if (!text.empty()) png_set_text(png, info, text.data(), int(text.size()));
    png_write_info(png, info);
    // rows holds one pointer per full row. For Adam7, libpng builds each pass from these rows.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    return false;
}

bool ReadPngRaw(png_structp png, png_infop info, const std::string& data, CDecodedPng& out)
{
    // Any png_error, including the short-read error raised by the callback below, lands here and
    // returns true with out partly filled.
    if (setjmp(png_jmpbuf(png))) return true;
    // 0 tells libpng that none of the signature has been read yet, so it checks all 8 bytes
    // itself.
    png_set_sig_bytes(png, 0);
    struct Source {
        const std::string* data;
        size_t offset;
    };
    // The read position travels through the io pointer. The lambda captures nothing, so it
    // converts to the plain function pointer libpng takes. The position is reset on every call so
    // each decode starts at offset 0.
    static thread_local Source source;
    source = {&data, 0};
    png_set_read_fn(png, &source, [](png_structp p, png_bytep bytes, size_t length) {
        auto* s = static_cast<Source*>(png_get_io_ptr(p));
        // offset grows only by lengths already checked, so it never passes size and the
        // subtraction cannot wrap. A request past the end stops decoding through png_error.
        if (length > s->data->size() - s->offset) png_error(p, "short");
        std::memcpy(bytes, s->data->data() + s->offset, length);
        s->offset += length;
    });
    png_read_info(png, info);
    out.width = int(png_get_image_width(png, info));
    out.height = int(png_get_image_height(png, info));
    out.colorType = png_get_color_type(png, info);
    out.depth = png_get_bit_depth(png, info);
    // No transformations are set, so rowBytes is the row as stored. For example, 5 grey pixels at
    // depth 2 take 2 bytes, and 4 RGB pixels at depth 8 take 12.
    const size_t rowBytes = png_get_rowbytes(png, info);
    out.rows.resize(rowBytes * out.height);
    for (int y = 0; y < out.height; ++y) png_read_row(png, out.rows.data() + rowBytes * y, nullptr);
    // Reads the chunks that follow the image data, so text stored after IDAT also reaches info.
    png_read_end(png, info);
    return false;
}

// manager must stay the first member. libjpeg hands back only info->err, a pointer to it, and
// JumpOut casts that pointer to the whole struct to reach jump.
struct CJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back to the setjmp in
// WriteJpeg or ReadJpeg.
[[noreturn]] void JumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<CJpegError*>(info->err)->jump, 1);
}

bool WriteJpeg(jpeg_compress_struct& info, CJpegError& error, int width, int height, int components,
               const std::vector<uint8_t>& pixels, int quality, bool progressive, unsigned char** out,
               unsigned long* size)
{
    if (setjmp(error.jump)) return true;
    jpeg_create_compress(&info);
    // libjpeg allocates the output block and stores its address and length through out and size.
    // MakeJpeg frees it.
    jpeg_mem_dest(&info, out, size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    // Must be set before jpeg_set_defaults, which derives its settings from the input colour
    // space. Any count other than 3 or 1 is taken as CMYK.
    info.in_color_space = components == 3 ? JCS_RGB : components == 1 ? JCS_GRAYSCALE : JCS_CMYK;
    jpeg_set_defaults(&info);
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // pixels is packed with no padding. With width 13 and 3 components, scanline 2 starts at
        // byte 78.
        JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + size_t(info.next_scanline) * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return false;
}

bool ReadJpeg(jpeg_decompress_struct& info, CJpegError& error, const std::string& data, int components,
              CDecodedJpeg& out)
{
    if (setjmp(error.jump)) return true;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    jpeg_read_header(&info, TRUE);
    // Set after the header, which fills in a default, and before jpeg_start_decompress, which
    // fixes the output layout. Any count but 3 decodes to grey.
    info.out_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    // components must match out_color_space so each scanline fits: 3 RGB bytes or 1 grey byte per
    // pixel.
    out.pixels.resize(size_t(out.width) * out.height * components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.pixels.data() + size_t(info.output_scanline) * out.width * components;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return false;
}

}  // namespace

// Samples per pixel for a PNG colour type: RGB (2) has 3, grey + alpha (4) has 2, and RGBA (6) has
// 4. Grey, palette and any other value give 1; for a palette that one sample is the index.
int ChannelCount(int colorType)
{
    switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

std::string MakePng(const CPngPicture& picture)
{
    std::vector<std::vector<uint8_t>> packed;
    std::vector<png_bytep> rows;
    // packed owns the row bytes and rows only points into them, so packed must live until WritePng
    // returns.
    for (int y = 0; y < picture.height; ++y) packed.push_back(PackRow(picture, y));
    for (auto& row : packed) rows.push_back(row.data());
    std::vector<png_text> text;
    for (const auto& [key, value] : picture.text) {
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        // Key and text point into the strings of picture.text, which outlive the write.
        // Uncompressed text becomes tEXt chunks.
        chunk.key = const_cast<char*>(key.c_str());
        chunk.text = const_cast<char*>(value.c_str());
        chunk.text_length = value.size();
        text.push_back(chunk);
    }
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool failed = WritePng(png, info, picture, rows, text, out);
    // Destroyed on success and failure alike. After a failure, out may hold a partial file, and it
    // is still returned.
    png_destroy_write_struct(&png, &info);
    EXPECT_FALSE(failed) << "libpng could not write the test picture";
    return out;
}

CDecodedPng DecodePngRaw(const std::string& data)
{
    CDecodedPng out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool failed = ReadPngRaw(png, info, data, out);
    png_textp text = nullptr;
    int count = 0;
    // Text is copied out before the read struct is destroyed, because the png_text array belongs
    // to libpng's info. After a failed read, it holds whatever text was read before the error.
    png_get_text(png, info, &text, &count);
    for (int i = 0; i < count; ++i) out.text[text[i].key] = text[i].text;
    png_destroy_read_struct(&png, &info, nullptr);
    EXPECT_FALSE(failed) << "libpng could not read the encoded picture";
    return out;
}

std::string MakeJpeg(int width, int height, int components, const std::vector<uint8_t>& pixels, int quality,
                     bool progressive)
{
    jpeg_compress_struct info{};
    CJpegError error{};
    info.err = jpeg_std_error(&error.manager);
    // Set after jpeg_std_error, because that call fills in the default handlers this one replaces.
    error.manager.error_exit = JumpOut;
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    const bool failed = WriteJpeg(info, error, width, height, components, pixels, quality, progressive, &bytes, &size);
    jpeg_destroy_compress(&info);
    // On failure an empty string is returned, even if libjpeg allocated part of a block.
    std::string out = failed || !bytes ? std::string() : std::string(reinterpret_cast<char*>(bytes), size);
    // The block from jpeg_mem_dest is freed in every case; free does nothing with a null pointer.
    std::free(bytes);
    EXPECT_FALSE(failed) << "libjpeg could not write the test picture";
    return out;
}

CDecodedJpeg DecodeJpegReference(const std::string& data, int components)
{
    jpeg_decompress_struct info{};
    CJpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpOut;
    CDecodedJpeg out;
    const bool failed = ReadJpeg(info, error, data, components, out);
    jpeg_destroy_decompress(&info);
    EXPECT_FALSE(failed) << "libjpeg could not read the test picture";
    return out;
}

size_t CMemoryFile::Read(void* buffer, size_t length)
{
    // Reading at or past the end gives 0 bytes.
    if (m_position >= int64_t(m_bytes.size())) return 0;
    // Near the end reads come up short: length 8 at position 7 of 10 bytes gives 3.
    const size_t count = std::min(length, m_bytes.size() - size_t(m_position));
    std::memcpy(buffer, m_bytes.data() + m_position, count);
    m_position += int64_t(count);
    return count;
}

int CMemoryFile::Seek(int64_t offset, int origin)
{
    // origin 0 counts from the start, 1 from the current position and 2 from the end. Any other
    // origin gives base -1 and is refused. For example, Seek(-3, 2) on 10 bytes moves to 7.
    const int64_t base = origin == 0 ? 0 : origin == 1 ? m_position : origin == 2 ? int64_t(m_bytes.size()) : -1;
    // A target before 0 is refused and the position is kept. Positions past the end are allowed,
    // and Read then returns 0.
    if (base < 0 || base + offset < 0) return -1;
    m_position = base + offset;
    return 0;
}

}  // namespace quorvel::test
