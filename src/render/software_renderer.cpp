// CSoftwareRenderer: the frame is this surface's own pixels.
#include "render/software_renderer.h"

#include <cstring>

#include "gfx/blit.h"
#include "render/layer.h"

namespace quorvel {

bool CSoftwareRenderer::init(platform::WindowHandle window)
{
    int width = 0, height = 0;
    platform::WindowClientSize(window, width, height);
    // A zero client size fails unless the window is minimised, in which case it is restored and
    // measured once more; true means failure.
    if (width < 1 || height < 1) {
        if (!platform::IsWindowMinimized(window)) return true;
        platform::ShowWindow(window, platform::ShowCommand::Restore);
        platform::WindowClientSize(window, width, height);
        if (width < 1 || height < 1) return true;
    }
    if (initSize(width, height)) return true;
    // The window is remembered only once the frame exists, so present() does nothing after a
    // failed init.
    m_window = window;
    m_hasWindow = true;
    return false;
}

bool CSoftwareRenderer::initSize(int32_t width, int32_t height)
{
    if (create(width, height, PIXEL_32, 0)) return true;
    clear();
    return false;
}

void CSoftwareRenderer::present()
{
    // A frame made by initSize alone has no window and is never presented.
    if (!m_hasWindow) return;
    platform::FrameImage frame;
    frame.pixels = data();
    frame.width = m_width;
    frame.height = m_height;
    frame.pitch = getPitch();
    platform::PresentFrame(m_window, frame);
}

void CSoftwareRenderer::capture(ISurface& surface)
{
    // This copies the frame itself, not the current render target; surface is recreated at the
    // frame's size as 32-bit, and nothing is copied if that fails.
    if (surface.create(m_width, m_height, PIXEL_32, 0)) return;
    surface.lock();
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* row = surface.getRow(y);
        // Rows without pixels are skipped; commitPixels runs under the lock once all rows are
        // copied.
        if (row) std::memcpy(row, getRow(y), static_cast<size_t>(getPitch()));
    }
    surface.commitPixels();
    surface.unlock();
}

std::shared_ptr<ILayer> CSoftwareRenderer::createLayer() { return std::make_shared<CLayer>(*this); }

std::shared_ptr<ISurface> CSoftwareRenderer::createSurface() { return std::make_shared<CSurface>(); }

bool CSoftwareRenderer::blitAt(ISurface& source, const CRect& sourceRect, int32_t x, int32_t y, int32_t mode,
                               int32_t alpha)
{
    ISurface& target = currentTarget();
    // True means nothing drawn: the target has no pixels, or either surface is 8-bit.
    if (!target.getRow(0) || source.getFormat() == PIXEL_8 || target.getFormat() == PIXEL_8) return true;
    BlendClipped(target, x, y, source, sourceRect, mode, alpha);
    return false;
}

}  // namespace quorvel
