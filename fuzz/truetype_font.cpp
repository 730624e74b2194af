// Fuzz target: any bytes as the font file "font" in the game folder, opened
// the way a layer opens the face "font" (the pack-aware file class, the
// engine's font cache, FreeType), then a few glyphs drawn by the renderer
// into the atlas, so that hostile metrics (ascender, bearings, bitmap sizes,
// underline and strike-out figures) reach every step after the font file.
// The last byte picks the decorations and the charset, the one before it the
// size, the two before that one more code to draw; the whole input is the
// font file, so any font file is a seed. The DejaVu seed ends in four bytes
// of its own (あ, 24 pixels, shadow and underline, UTF-8): its last bytes
// would ask for 205 pixels with every decoration, slow under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "fs/pack_file.h"
#include "game_folder.h"
#include "glyph_checks.h"
#include "text/font_cache.h"
#include "text/font_renderer.h"
#include "text/free_type_font.h"

using namespace quorvel;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return fuzz::KeepArtifactsHere(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::CGameFolder folder("truetype");
    if (size < 4) return 0;
    const uint8_t options = data[size - 1];
    const uint8_t fontSize = data[size - 2] ? data[size - 2] : 16;
    const uint32_t chosen = uint32_t(data[size - 4]) << 8 | data[size - 3];
    const bool utf8 = options & 0x20;

    folder.write("font", std::string_view(reinterpret_cast<const char*>(data), size));
    {
        fuzz::CInFolder inside(folder.path());
        ClearArchiveCaches();
        CFontCache fonts;
        // Only the font-file source: the others would look for .rft files and
        // installed families, which this input cannot be.
        auto source = std::make_shared<CFreeTypeFont>(fonts);
        CFontRenderer renderer(fonts, {source});
        renderer.setCharset(utf8 ? CFontRenderer::kUtf8 : CFontRenderer::kShiftJis);
        renderer.setShadow(options & 0x01);
        renderer.setOutline(options & 0x02);
        renderer.setMonochrome(options & 0x10);
        if (!renderer.setFont("font", fontSize, options & 0x40, options & 0x80, options & 0x04, options & 0x08)) {
            // Latin, a space, kana and kanji, a half-width katakana, and the
            // code the input chose, each in the charset's own codes.
            const std::vector<uint32_t> codes =
                utf8 ? std::vector<uint32_t>{0x41, 0x67, 0x57, 0x20, 0x3000, 0x3042, 0x4E9C, 0xFF71, chosen}
                     : std::vector<uint32_t>{0x41, 0x67, 0x57, 0x20, 0x8140, 0x82A0, 0x889F, 0xB1, chosen};
            fuzz::Draw(renderer, codes);
            // A second layer of another size shares the face; the first one
            // must set its own size again before it draws.
            CFontRenderer other(fonts, {std::make_shared<CFreeTypeFont>(fonts)});
            other.setCharset(renderer.getCharset());
            if (!other.setFont("font", uint8_t(fontSize / 3 + 1), false, false, true, true))
                fuzz::Draw(other, {codes[1], codes.back()});
            // Monochrome reopens the face in the other rendering mode.
            renderer.setMonochrome(!(options & 0x10));
            fuzz::Draw(renderer, {codes[0], codes[5], codes.back()});
        }
    }
    folder.clear();
    return 0;
}
