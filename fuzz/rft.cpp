// The .rft reader on arbitrary bytes: the file is opened as a face and a
// spread of codes (range edges, spaces, the information text) is looked up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "fs/file.h"
#include "text/font_cache.h"
#include "text/rendered_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built once per process with the process id in it, so parallel fuzzing processes write
    // separate files; open is given this path without the suffix, and the '_16.rft' added below
    // matches the size 16 passed to open.
    static const std::string face = "/tmp/quorvel_fuzz_rft_" + std::to_string(getpid()) + "/face";
    // The folder is made once; if mkdir fails, every input returns at once.
    static const bool made = [] {
        std::string dir = face.substr(0, face.rfind('/'));
        return std::system(("mkdir -p " + dir).c_str()) == 0;
    }();
    if (!made) return 0;
    const std::string name = face + "_16.rft";
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    quorvel::CFontCache fonts;
    for (int32_t charset : {quorvel::CFont::kShiftJisCharset, quorvel::CFont::kUtf16Charset}) {
        quorvel::CRenderedFont font(fonts, std::make_shared<quorvel::CFileFactory>());
        // A true result counts as failure, so that charset is skipped.
        if (font.open(face, charset, 16, false, false, false)) continue;
        for (uint32_t code : {0x0u, 0x20u, 0x21u, 0x41u, 0x7Eu, 0xA1u, 0xDFu, 0x80u, 0x3000u, 0x8140u, 0x9FFCu,
                              0xD7FFu, 0xE000u, 0xEAA4u, 0xF9FCu, 0xFFFFu}) {
            quorvel::CGlyph glyph;
            // A false result means the glyph was found; reading byte pitch × pixelHeight − 1 (63
            // for pitch 4, height 16) through a volatile forces a touch of the last byte the
            // figures claim.
            if (!font.getGlyph(code, glyph) && glyph.pixels) {
                volatile uint8_t sink = glyph.pixels[glyph.pitch * glyph.pixelHeight - 1];
                (void)sink;
            }
        }
    }
    return 0;
}
