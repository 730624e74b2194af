// CAnimationLayer: the frame map, its walk by the clock and the drawing of
// the current frame.
#include "layer/animation_layer.h"

#include <algorithm>

#include "platform/platform.h"

namespace quorvel {

std::shared_ptr<IDisplayObject> CAnimationLayer::clone(bool withProperties) const
{
    auto copy = std::make_shared<CAnimationLayer>();
    if (withProperties) copy->copyPropertiesFrom(*this);
    copy->m_scene = m_scene;
    for (const auto& [offset, frame] : m_frames)
        copy->m_frames[offset] = frame ? std::dynamic_pointer_cast<ILayer>(frame->clone(true)) : nullptr;
    copy->m_holds = m_holds;
    copy->m_startTime = m_startTime;
    copy->m_current = m_current;
    copy->m_loop = m_loop;
    return copy;
}

std::shared_ptr<ILayer> CAnimationLayer::currentFrame() const
{
    auto it = m_frames.find(m_current);
    return it == m_frames.end() ? nullptr : it->second;
}

float CAnimationLayer::getWidth() const
{
    const std::shared_ptr<ILayer> frame = currentFrame();
    return frame ? frame->getWidth() : 0.0f;
}

float CAnimationLayer::getHeight() const
{
    const std::shared_ptr<ILayer> frame = currentFrame();
    return frame ? frame->getHeight() : 0.0f;
}

int32_t CAnimationLayer::getDirtyFlags() const
{
    // Asking is what keeps a running animation's group and a transition's
    // back page redrawing. Every animation is made with make_shared and is
    // never a const object, so the walk may change it here.
    if (!(m_dirtyFlags & kDirtyAppearance)) const_cast<CAnimationLayer*>(this)->advance();
    return m_dirtyFlags;
}

void CAnimationLayer::adopt(ILayer& frame) const
{
    frame.setScene(m_scene);
    frame.setClip(m_clip);
    frame.setLayerMode(m_layerMode);
}

void CAnimationLayer::setScene(CScene* scene)
{
    CDisplayObject::setScene(scene);
    for (const auto& [offset, frame] : m_frames)
        if (frame) frame->setScene(scene);
}

void CAnimationLayer::setClip(const CRectF& clip)
{
    CDisplayObject::setClip(clip);
    for (const auto& [offset, frame] : m_frames)
        if (frame) frame->setClip(clip);
}

void CAnimationLayer::setLayerMode(int32_t mode)
{
    CDisplayObject::setLayerMode(mode);
    for (const auto& [offset, frame] : m_frames)
        if (frame) frame->setLayerMode(mode);
}

void CAnimationLayer::reset(std::shared_ptr<ILayer> first, Hold hold)
{
    m_frames.clear();
    m_holds.clear();
    m_startTime = platform::now();
    m_current = 0;
    m_loop = -1;
    addFrame(0, std::move(first), std::move(hold));
    m_dirtyFlags |= kDirtyAppearance;
    noteSceneChange();
}

void CAnimationLayer::addFrame(int32_t offset, std::shared_ptr<ILayer> frame, Hold hold)
{
    if (frame) adopt(*frame);
    if (offset == m_current) m_dirtyFlags |= kDirtyAppearance;  // the frame on screen changes
    m_frames[offset] = std::move(frame);
    if (hold) m_holds[offset] = std::move(hold);
    else m_holds.erase(offset);
    noteSceneChange();
}

void CAnimationLayer::advance()
{
    if (m_frames.empty()) return;
    // The clock wraps like the Windows one: only differences count.
    const uint32_t now = platform::now();
    bool changed = false;
    for (bool again = true; again;) {
        again = false;
        const int64_t elapsed = static_cast<uint32_t>(now - m_startTime);
        for (auto it = m_frames.upper_bound(m_current); it != m_frames.end() && it->first <= elapsed; ++it) {
            if (it->second) {
                m_current = it->first;
                changed = true;
                continue;
            }
            // The end mark. With no loop left the last frame stays; so does
            // an end at 0 or before, which could never move the start on.
            const int64_t end = it->first;
            if (m_loop == 0 || end <= 0) break;
            // Every whole run that fits into the time that went by is over at
            // once: after a long pause the frame due now is shown, not the
            // ones that were missed. Each run takes one from a finite count.
            int64_t runs = elapsed / end;
            if (m_loop > 0) {
                runs = std::min<int64_t>(runs, m_loop);
                m_loop -= static_cast<int32_t>(runs);
            }
            m_startTime += static_cast<uint32_t>(runs * end);
            m_current = 0;
            changed = true;
            again = true;
            break;
        }
    }
    if (changed) {
        m_dirtyFlags |= kDirtyAppearance;
        noteSceneChange();
    }
}

void CAnimationLayer::onUpdate(const CMatrix2D&, float, int32_t)
{
    // The update pass runs every frame; advancing here tells the stage that
    // the picture changed, so the frame is composed.
    advance();
}

void CAnimationLayer::onDraw(const CMatrix2D& worldMatrix, float alpha, int32_t)
{
    advance();
    if (const std::shared_ptr<ILayer> frame = currentFrame()) frame->draw(worldMatrix, alpha);
}

}  // namespace quorvel
