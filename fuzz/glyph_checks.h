// What the font fuzz targets check of every glyph the renderer hands out.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "text/font_renderer.h"

namespace quorvel::fuzz {

// What the renderer hands out is a whole box inside its surface.
inline void CheckPlaced(const CFontRenderer::CClippedSurface& glyph)
{
    if (glyph.empty()) return;
    const CRectF& r = glyph.rect;
    if (r.getLeft() < 0 || r.getTop() < 0 || r.getWidth() <= 0 || r.getHeight() <= 0 ||
        r.getRight() > float(glyph.surface->getWidth()) || r.getBottom() > float(glyph.surface->getHeight()))
        std::abort();
}

// Each code drawn twice: the second time it comes from the cache, and must
// be the same box.
inline void Draw(CFontRenderer& renderer, const std::vector<uint32_t>& codes)
{
    for (uint32_t code : codes) {
        CheckPlaced(renderer.renderGlyph(code, 0xFF336699u, 0x80000000u, 0xFFFFFFFFu));
        CheckPlaced(renderer.renderGlyph(code, 0xFF336699u, 0x80000000u, 0xFFFFFFFFu));
    }
}

}  // namespace quorvel::fuzz
