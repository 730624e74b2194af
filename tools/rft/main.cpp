// quorvel-rft: makes pre-rendered font files (.rft) from an outline font, so
// that a game shows the same glyphs on every machine without shipping the
// outline font. Glyphs are rendered by the engine's own FreeType source.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fs/file.h"
#include "gfx/surface.h"
#include "image/png.h"
#include "text/font_cache.h"
#include "platform/platform.h"
#include "text/free_type_font.h"
#include "text/rendered_font.h"

namespace quorvel {
namespace {

// Turns an outline font into an rft3 pre-rendered font file: Run parses the options, opens the
// font through CFreeTypeFont, renders every code in the charset's ranges via Record into PNG
// records, and hands them with an INI-style info record to CRenderedFontFile::Build before writing
// the result atomically. Record and most engine calls return true on failure, so every check below
// skips or exits when a call returns true. Exit codes are 0 for success, 1 for a font or write
// failure and 2 for bad usage.
constexpr const char* kUsage =
    "usage: quorvel-rft [--utf8] [--colour RRGGBB] FONT SIZE OUTPUT\n"
    "\n"
    "Renders every character of FONT (a TrueType or OpenType file) that the\n"
    "font has at SIZE pixels (1 to 255) into OUTPUT, an rft3 file. The game opens\n"
    "it as the face NAME when OUTPUT is NAME_SIZE.rft.\n"
    "\n"
    "  --utf8            index the glyphs by UTF-16 code units, for UTF-8 games\n"
    "                    (default: Shift_JIS codes)\n"
    "  --colour RRGGBB   store colour glyphs of that colour (the text colour of\n"
    "                    the game is then not applied); default: grey coverage\n";

// Prints the message to stderr and returns 2, the exit code for bad usage, so callers can return
// its result directly.
int UsageError(const std::string& text)
{
    std::fprintf(stderr, "quorvel-rft: %s (see quorvel-rft --help)\n", text.c_str());
    return 2;
}

// The glyph drawn into its whole cell, as an image record: a file's records
// carry no origin, so each image is the character's cell.
bool Record(const CGlyph& glyph, bool colour, uint32_t rgb, std::vector<uint8_t>& record)
{
    // Both sizes are at least 1, so a glyph with no advance or cell height, such as a space, still
    // gets a 1x1 blank cell.
    const int32_t width = std::max(1, glyph.advance), height = std::max(1, glyph.cellHeight);
    CSurface cell;
    if (cell.create(width, height, colour ? ISurface::PIXEL_32_ALPHA : ISurface::PIXEL_8, 0)) return true;
    cell.clear();
    // A glyph with no pixel buffer skips this loop and keeps the cleared, empty cell; bitmap rows
    // and columns beyond the cell are clipped.
    for (int32_t y = 0; y < glyph.pixelHeight && glyph.pixels; ++y) {
        const int32_t cy = glyph.originY + y;
        if (cy >= height) break;
        uint8_t* row = cell.getRow(cy);
        for (int32_t x = 0; x < glyph.pixelWidth && glyph.originX + x < width; ++x) {
            const uint8_t coverage = glyph.pixels[size_t(y) * glyph.pitch + x];
            const int32_t cx = glyph.originX + x;
            if (!colour) {
                row[cx] = coverage;
            } else {
                // The colour is stored low byte first with coverage as alpha, so --colour 112233
                // writes the bytes 33, 22, 11 and then the coverage.
                row[4 * cx] = rgb & 0xFF;
                row[4 * cx + 1] = (rgb >> 8) & 0xFF;
                row[4 * cx + 2] = (rgb >> 16) & 0xFF;
                row[4 * cx + 3] = coverage;
            }
        }
    }
    CPng png;
    CPng::CMemoryWriter writer;
    if (png.encodeToMemory(cell, writer)) return true;
    // Only the used part of the writer's buffer is copied.
    record.assign(writer.data.get(), writer.data.get() + writer.used);
    return false;
}

int Run(int argc, char** argv)
{
    bool utf8 = false, colour = false;
    uint32_t rgb = 0xFFFFFF;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--utf8") {
            utf8 = true;
        } else if (arg == "--colour") {
            // The value is the next argument, so i is advanced past it.
            if (++i >= argc) return UsageError("--colour needs RRGGBB");
            char* end = nullptr;
            rgb = uint32_t(std::strtoul(argv[i], &end, 16));
            // The length check rejects short or long values that strtoul would otherwise accept,
            // and *end rejects non-hex characters.
            if (std::strlen(argv[i]) != 6 || *end) return UsageError("--colour needs six hex digits");
            colour = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageError("unknown option " + arg);
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() != 3) return UsageError("FONT, SIZE and OUTPUT are needed");
    // atoi gives 0 for non-numeric text, which the range check then rejects.
    const int size = std::atoi(operands[1].c_str());
    if (size < 1 || size > 255) return UsageError("SIZE must be 1 to 255");

    CFontCache fonts;
    CFreeTypeFont font(fonts, std::make_shared<CFileFactory>());
    if (font.open(operands[0], utf8 ? CFont::kUtf16Charset : CFont::kShiftJisCharset, uint8_t(size), false, false,
                  false)) {
        std::fprintf(stderr, "quorvel-rft: cannot open the font %s\n", operands[0].c_str());
        return 1;
    }
    std::map<uint32_t, std::vector<uint8_t>> records;
    std::string info = "[FONT]\nCHARSET=" + std::string(utf8 ? "UTF-8" : "Shift_JIS") +
                       "\nSTRIKEOUT_SIZE=" + std::to_string(font.getStrikeoutSize()) +
                       "\nSTRIKEOUT_POSITION=" + std::to_string(font.getStrikeoutPosition()) +
                       "\nUNDERSCORE_SIZE=" + std::to_string(font.getUnderlineSize()) +
                       "\nUNDERSCORE_POSITION=" + std::to_string(font.getUnderlinePosition()) +
                       "\nCOLOR_32=" + (colour ? "1" : "0") + "\n";
    // Code 0 holds the info text, which is why the glyph loop starts each range at code 1 at the
    // lowest.
    records[0] = std::vector<uint8_t>(info.begin(), info.end());
    const auto& ranges = utf8 ? CRenderedFontFile::Utf16Ranges3() : CRenderedFontFile::ShiftJisRanges3();
    size_t glyphs = 0;
    for (const auto& range : ranges) {
        for (uint32_t code = std::max<uint32_t>(range.first, 1); code <= range.last; ++code) {
            CGlyph glyph;
            // Codes the font cannot supply, and cells that fail to encode on the next step, are
            // skipped rather than being treated as errors.
            if (font.getGlyph(code, glyph)) continue;
            std::vector<uint8_t> record;
            if (Record(glyph, colour, rgb, record)) continue;
            records[code] = std::move(record);
            ++glyphs;
        }
    }
    // 'A' is code 65 in both charsets; a file without it is refused.
    if (records.find('A') == records.end()) {
        std::fprintf(stderr, "quorvel-rft: the font has no glyph for 'A'\n");
        return 1;
    }
    // The map keeps its codes in ascending order, so Build receives the records sorted by code,
    // with the info record first.
    std::vector<uint8_t> bytes = CRenderedFontFile::Build(3, utf8, records);
    if (platform::WriteFileAtomic(operands[2], bytes.data(), bytes.size(), platform::NameMatch::Exact)) {
        std::fprintf(stderr, "quorvel-rft: cannot write %s\n", operands[2].c_str());
        return 1;
    }
    // The count excludes the info record.
    std::printf("%s: %zu glyphs, %zu bytes\n", operands[2].c_str(), glyphs, bytes.size());
    return 0;
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv)
{
    return quorvel::Run(argc, argv);
}
