// CFreeTypeFont: an outline font file from the game data, rasterised with
// FreeType. Faces are loaded once per name and shared by every layer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/font.h"

struct FT_FaceRec_;

namespace quorvel {

class CFileFactory;

class CFreeTypeFont : public CFont {
public:
    // One FreeType face made from a whole font file held in memory.
    struct COneFont {
        ~COneFont();
        std::vector<uint8_t> data;
        FT_FaceRec_* face = nullptr;
        int32_t useCount = 0;
        // The character size last set on the shared face (26.6 units), so a
        // layer of another size sets its own again before it renders.
        int64_t charSize = -1;
        // Makes the face from data. True on failure.
        bool load();
        // Sets the character size (26.6) when another one is set. True on failure.
        bool setCharSize(int64_t size26_6);
    };

    // Names the game data did not hold, shared with the .rft source. Layers
    // ask their sources on every switch between the body and the ruby size,
    // and a miss costs several file-system calls each time (the plain file,
    // then the archives). A miss is trusted for kTrustMs, the time the
    // directory cache lets a folder settle, so a file put into the game
    // folder later is still found.
    class CMissingFiles {
    public:
        static constexpr uint32_t kTrustMs = 3000;
        // The memo of every source that reads through the engine's file class:
        // they all look into the same game data.
        static const std::shared_ptr<CMissingFiles>& Engine();
        // True while a miss of name is remembered and trusted.
        bool missing(const std::string& name);
        // Records a miss of name, unless one is remembered already.
        void remember(const std::string& name);
        // Forgets every miss (the game data changed).
        void forget();

    private:
        std::mutex m_mutex;
        std::unordered_map<std::string, uint32_t> m_missedAt;  // platform::now() of the miss
    };

    // The glyph of a character, shared with the installed-font source.
    struct CRaster {
        bool bold = false;
        bool italic = false;
        bool monochrome = false;
        int32_t ascent = 0;
        int32_t cellHeight = 0;
    };
    // Loads and renders the glyph of a Unicode code unit; pixels go to buffer.
    // True when the face has no such glyph or it does not render.
    static bool Rasterise(COneFont& font, uint32_t unicode, const CRaster& how, std::vector<uint8_t>& buffer,
                          CGlyph& glyph);
    // The face loaded under key, made by loader when it is not loaded yet
    // (loader fills data and answers true on failure). Null on failure.
    static std::shared_ptr<COneFont> Share(const std::string& key, bool (*loader)(const std::string&, void*,
                                                                                 std::vector<uint8_t>&),
                                           void* context);
    // The number of faces loaded in this process.
    static size_t LoadedFaces();

    // files opens the font files (default: the pack-aware file class, whose
    // misses are remembered for the process; other factories keep their own).
    explicit CFreeTypeFont(std::shared_ptr<CFileFactory> files = nullptr);
    ~CFreeTypeFont() override;
    bool open(const std::string& face, int32_t charset, uint8_t size, bool bold, bool italic,
              bool monochrome) override;
    bool getGlyph(uint32_t code, CGlyph& glyph) override;
    int32_t getAscent() const { return m_ascent; }
    const COneFont* oneFont() const { return m_font.get(); }

private:
    void release();

    // Declared first: it is chosen by whether a factory was given.
    std::shared_ptr<CMissingFiles> m_missing;
    std::shared_ptr<CFileFactory> m_files;
    std::shared_ptr<COneFont> m_font;
    std::string m_face;
    int32_t m_charset = kShiftJisCharset;
    int32_t m_ascent = 0;
    bool m_bold = false;
    bool m_italic = false;
    bool m_monochrome = false;
    std::vector<uint8_t> m_pixels;
};

}  // namespace quorvel
