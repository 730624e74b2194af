// CFreeTypeFace: one FreeType face made from a whole font file held in
// memory. Game fonts, installed fonts and the dialog all draw through it, and
// every source that opens the same file shares one face (CFontCache).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "text/font.h"

struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace quorvel {

class CFreeTypeFace {
public:
    CFreeTypeFace() = default;
    ~CFreeTypeFace();
    CFreeTypeFace(const CFreeTypeFace&) = delete;
    CFreeTypeFace& operator=(const CFreeTypeFace&) = delete;

    // The font file's bytes; the face reads them for as long as it lives.
    std::vector<uint8_t> data;
    FT_FaceRec_* face = nullptr;
    // Sources that hold the face open.
    int32_t useCount = 0;
    // The character size last set on the shared face (26.6 units), so a
    // layer of another size sets its own again before it renders.
    int64_t charSize = -1;

    // Makes the face from data with library, which the face keeps alive. True
    // on failure (also for a face that is not scalable).
    bool load(std::shared_ptr<FT_LibraryRec_> library);
    // Sets the character size (26.6, at 72 dots per inch, so one unit is a
    // pixel) when another one is set. True on failure.
    bool setCharSize(int64_t size26_6);

    // How the engine's sources want a glyph.
    struct CRaster {
        bool bold = false;
        bool italic = false;
        bool monochrome = false;
        int32_t ascent = 0;
        int32_t cellHeight = 0;
    };
    // Loads and renders the glyph of a Unicode code unit, unhinted, outlines
    // only; pixels go to buffer. True when the face has no such glyph or it
    // does not render.
    bool rasterise(uint32_t unicode, const CRaster& how, std::vector<uint8_t>& buffer, CGlyph& glyph);

    // A glyph as the face draws it by itself for the dialog: the face's own
    // box for a character it lacks, embedded bitmaps allowed, the advance
    // rounded to whole pixels, and the image placed from the pen on the
    // baseline (left, top upward).
    struct CPlainGlyph {
        int width = 0, height = 0, left = 0, top = 0, advance = 0;
        std::vector<uint8_t> coverage;
    };
    // True when the character does not load; glyph is then untouched. A
    // glyph that loads but is no grey image keeps only its advance.
    bool renderPlain(char32_t code, CPlainGlyph& glyph);
    // The distance from the top of a line to the baseline at the size set, in
    // whole pixels.
    int ascender() const;

private:
    // Released after the face (members go after the destructor's body).
    std::shared_ptr<FT_LibraryRec_> m_library;
};

}  // namespace quorvel
