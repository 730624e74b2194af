// Fuzz target: any bytes as the .rft file of the face "face" in the game
// folder, opened by the renderer the way a layer opens a face it has no font
// file for, then glyphs drawn into the atlas, so that hostile records and
// information texts (underline and strike-out figures, colour records, image
// sizes) reach every step after the file. The last byte picks the
// decorations, the charset and the size; the whole input is the .rft file,
// so the seeds of fuzz_rft serve here too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fs/pack_file.h"
#include "game_folder.h"
#include "glyph_checks.h"
#include "text/font_cache.h"
#include "text/font_renderer.h"
#include "text/rendered_font.h"

using namespace quorvel;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return fuzz::KeepArtifactsHere(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::CGameFolder folder("rft-render");
    if (size < 5) return 0;
    const uint8_t options = data[size - 1];
    static constexpr uint8_t kSizes[] = {16, 24, 8, 255};
    const uint8_t fontSize = kSizes[options >> 6];
    const bool utf8 = options & 0x20;

    folder.write("face_" + std::to_string(fontSize) + ".rft",
                 std::string_view(reinterpret_cast<const char*>(data), size));
    {
        fuzz::CInFolder inside(folder.path());
        ClearArchiveCaches();
        CFontCache fonts;
        CFontRenderer renderer(fonts, {std::make_shared<CRenderedFont>(fonts)});
        renderer.setCharset(utf8 ? CFontRenderer::kUtf8 : CFontRenderer::kShiftJis);
        renderer.setShadow(options & 0x01);
        renderer.setOutline(options & 0x02);
        renderer.setMonochrome(options & 0x10);
        if (!renderer.setFont("face", fontSize, false, false, options & 0x04, options & 0x08)) {
            // Range edges, the spaces and a few common characters.
            fuzz::Draw(renderer, {0x20u, 0x21u, 0x41u, 0x7Eu, 0xA1u, 0xDFu, 0x3000u, 0x3042u, 0x8140u, 0x82A0u, 0x889Fu,
                                  0x9FFCu, 0xE000u, 0xEAA4u, 0xFFFFu});
        }
    }
    folder.clear();
    return 0;
}
