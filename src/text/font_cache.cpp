// One engine's font state: faces, installed-font files, glyph images and atlases.
#include "text/font_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "gfx/surface.h"
#include "platform/platform.h"

namespace quorvel {

namespace {

bool ReadNativeFile(const std::string& path, void*, std::vector<uint8_t>& data)
{
    return platform::ReadWholeFile(path, data) || data.empty();
}

}  // namespace

CFontCache::CFontCache() : m_missing(std::make_shared<CFreeTypeFont::CMissingFiles>())
{
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) == 0) m_library.reset(made, [](FT_Library library) { FT_Done_FreeType(library); });
}

CFontCache::~CFontCache() = default;

std::shared_ptr<CFreeTypeFace> CFontCache::ShareFace(const std::string& key, FaceLoader loader, void* context)
{
    auto found = m_faces.find(key);
    if (found != m_faces.end()) {
        ++found->second->useCount;
        return found->second;
    }
    auto face = std::make_shared<CFreeTypeFace>();
    if (loader(key, context, face->data) || face->load(m_library)) return nullptr;
    face->useCount = 1;
    m_faces[key] = face;
    return face;
}

const std::string& CFontCache::InstalledFontFile(const std::string& family)
{
    auto found = m_installedFiles.find(family);
    if (found != m_installedFiles.end()) return found->second;
    return m_installedFiles[family] = platform::FindFontFile(family);
}

std::shared_ptr<CFreeTypeFace> CFontCache::InstalledFace(const std::string& family, std::string* file)
{
    const std::string& path = InstalledFontFile(family);
    if (path.empty()) return nullptr;
    if (file) *file = path;
    return ShareFace(path, ReadNativeFile, nullptr);
}

const bool* CFontCache::RenderedFontIsUtf16(const std::string& name) const
{
    auto found = m_rftUtf16.find(name);
    return found == m_rftUtf16.end() ? nullptr : &found->second;
}

const CFontCache::CClippedSurface* CFontCache::FindGlyph(const CKey& key) const
{
    auto found = m_glyphs.find(key);
    return found == m_glyphs.end() ? nullptr : &found->second;
}

std::shared_ptr<ISurface> CFontCache::NewSurface(int32_t width, int32_t height)
{
    auto surface = std::make_shared<CSurface>();
    if (surface->create(width, height, ISurface::PIXEL_32_ALPHA, 0)) return nullptr;
    surface->clear();
    m_allocatedBytes += uint64_t(width) * height * 4;
    return surface;
}

CFontCache::CClippedSurface CFontCache::Place(int32_t sizeClass, int32_t width, int32_t height, bool* cached)
{
    using CAtlas = CFontRenderer::CAtlas;
    CClippedSurface placed;
    constexpr int32_t kPage = CAtlas::kPageSize;
    if (width > kPage || height > kPage) {
        if (cached) *cached = false;
        placed.surface = NewSurface(width, height);
        placed.rect = CRectF(0, 0, float(width), float(height));
        return placed;
    }
    if (cached) *cached = true;
    CAtlas& atlas = m_atlases[sizeClass];
    if (atlas.page && atlas.x + width > kPage) {
        atlas.y += atlas.shelfHeight + 1;
        atlas.x = 0;
        atlas.shelfHeight = 0;
    }
    if (!atlas.page || atlas.y + height > kPage) {
        // Glyphs on the old page keep it alive through their own pointers.
        atlas.page = NewSurface(kPage, kPage);
        atlas.x = atlas.y = atlas.shelfHeight = 0;
        if (!atlas.page) return placed;
    }
    placed.surface = atlas.page;
    placed.rect = CRectF(float(atlas.x), float(atlas.y), float(width), float(height));
    atlas.x += width + 1;
    atlas.shelfHeight = std::max(atlas.shelfHeight, height);
    return placed;
}

void CFontCache::ResetCaches()
{
    m_glyphs.clear();
    m_atlases.clear();
}

}  // namespace quorvel
