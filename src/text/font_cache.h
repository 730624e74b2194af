// CFontCache: what the text of one engine keeps between its layers: the
// FreeType library and the faces loaded with it, the installed-font files
// found by family, which .rft files are indexed by UTF-16, the memo of font
// files the game data lacks, the rendered glyph images and the atlas pages
// they are packed into, and the order random-delay text appears in. The
// engine owns one and hands it by reference to every font source, renderer
// and dialog it makes, so two engines in one process share none of it. Like
// the engine it is used from one thread and takes no locks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <set>
#include <utility>
#include <vector>

#include "text/font_renderer.h"
#include "text/free_type_face.h"
#include "text/free_type_font.h"

namespace quorvel {

class CFontCache {
public:
    CFontCache();
    ~CFontCache();
    CFontCache(const CFontCache&) = delete;
    CFontCache& operator=(const CFontCache&) = delete;

    // ---- faces ----
    // Fills data with the bytes of the font file named key; true on failure.
    using FaceLoader = bool (*)(const std::string& key, void* context, std::vector<uint8_t>& data);
    // The face loaded under key (a game font name, or an installed font's
    // file), made by loader when it is not loaded yet. Null on failure.
    std::shared_ptr<CFreeTypeFace> ShareFace(const std::string& key, FaceLoader loader, void* context);
    // The face of an installed family (its file goes to file when asked),
    // null when none is installed or it does not load.
    std::shared_ptr<CFreeTypeFace> InstalledFace(const std::string& family, std::string* file = nullptr);
    // The number of faces loaded.
    size_t LoadedFaces() const { return m_faces.size(); }
    // The file of an installed family, "" when none is installed. Fonts are
    // not installed or removed under a running game, and a layer asks again
    // for a face no source has at every character, so each answer is kept.
    const std::string& InstalledFontFile(const std::string& family);

    // ---- font files ----
    // The misses of every source that reads through the engine's file class:
    // they all look into the same game data.
    const std::shared_ptr<CFreeTypeFont::CMissingFiles>& MissingFiles() const { return m_missing; }
    // Whether a "rft3" file is indexed by UTF-16 units, by file name: its
    // information text is read once however often layers open it. Null when
    // the name was not read yet.
    const bool* RenderedFontIsUtf16(const std::string& name) const;
    void SetRenderedFontIsUtf16(const std::string& name, bool utf16) { m_rftUtf16[name] = utf16; }
    // A face (and size) no font source could open: its text is not drawn.
    // Each is noted once, for the engine to report.
    void NoteUnknownFace(const std::string& face, uint8_t size)
    {
        if (m_unknownFaces.emplace(face, size).second) m_newUnknownFaces.push_back(face);
    }
    // The faces noted since the last call.
    std::vector<std::string> TakeNewUnknownFaces() { return std::exchange(m_newUnknownFaces, {}); }

    // ---- glyph images ----
    using CKey = CFontRenderer::CKey;
    using CClippedSurface = CFontRenderer::CClippedSurface;
    // The image cached under key, or null.
    const CClippedSurface* FindGlyph(const CKey& key) const;
    void StoreGlyph(const CKey& key, const CClippedSurface& glyph) { m_glyphs[key] = glyph; }
    // Places a box of width x height in the atlas of a size class: the
    // surface and the box's place in it. A box larger than a page gets a
    // surface of its own and answers false in cached.
    CClippedSurface Place(int32_t sizeClass, int32_t width, int32_t height, bool* cached);
    // Drops the glyph images and the atlases, so that a test starts from an
    // empty atlas; surfaces handed out stay valid.
    void ResetCaches();
    // The number of glyph images cached.
    size_t CachedGlyphs() const { return m_glyphs.size(); }
    // Bytes of atlas pages and glyph surfaces made so far.
    uint64_t allocatedBytes() const { return m_allocatedBytes; }

    // ---- random-delay text ----
    // One generator per engine, seeded alike, so headless runs of a game
    // shuffle alike.
    static constexpr uint32_t kShuffleSeed = 0x5eed;
    std::mt19937& ShuffleSource() { return m_shuffle; }

private:
    struct KeyHash {
        size_t operator()(const CKey& key) const { return CFontRenderer::Hash(key); }
    };
    std::shared_ptr<ISurface> NewSurface(int32_t width, int32_t height);

    // Each face keeps the library alive, so a face still held by a source
    // outlives the cache safely.
    std::shared_ptr<FT_LibraryRec_> m_library;
    std::map<std::string, std::shared_ptr<CFreeTypeFace>> m_faces;
    std::unordered_map<std::string, std::string> m_installedFiles;
    std::shared_ptr<CFreeTypeFont::CMissingFiles> m_missing;
    std::map<std::string, bool> m_rftUtf16;
    std::set<std::pair<std::string, uint8_t>> m_unknownFaces;
    std::vector<std::string> m_newUnknownFaces;
    std::unordered_map<CKey, CClippedSurface, KeyHash> m_glyphs;
    std::map<int32_t, CFontRenderer::CAtlas> m_atlases;
    uint64_t m_allocatedBytes = 0;
    std::mt19937 m_shuffle{kShuffleSeed};
};

}  // namespace quorvel
