// CSurfaceManager: the active table shares images in use; the idle table and
// the release queue keep released ones until the budget needs their bytes.
#include "image/surface_manager.h"

#include <algorithm>

#include "gfx/surface.h"
#include "image/image_loaders.h"

namespace quorvel {

CSurfaceManager::CSurfaceManager(SurfaceFactory createSurface, std::shared_ptr<CImageLoaders> loaders,
                                 int64_t budget)
    : m_createSurface(std::move(createSurface)), m_loaders(std::move(loaders)), m_budget(budget)
{
}

CSurfaceManager::~CSurfaceManager() = default;

std::shared_ptr<ISurface> CSurfaceManager::load(const std::string& name)
{
    // A name in use is handed out again with one more use; nothing is decoded or counted twice.
    if (auto active = m_active.find(name); active != m_active.end()) {
        ++m_uses[active->second.get()].count;
        return active->second;
    }
    // An idle image returns to use undecoded, its bytes still in the total.
    if (auto idle = m_idle.find(name); idle != m_idle.end()) {
        std::shared_ptr<ISurface> surface = std::move(idle->second);
        m_idle.erase(idle);
        auto queued = std::find(m_releaseOrder.begin(), m_releaseOrder.end(), name);
        if (queued != m_releaseOrder.end()) m_releaseOrder.erase(queued);
        m_active.emplace(name, surface);
        m_uses[surface.get()] = CUse{name, 1};
        return surface;
    }

    // Only a real decode trims, freeing idle bytes before the new pixels are counted.
    trim();
    if (!m_createSurface || !m_loaders) return nullptr;
    // Only idle images that are still counted add here, so the total minus idleBytes is what the
    // images in use hold.
    int64_t idleBytes = 0;
    for (const auto& [idleName, idle] : m_idle)
        if (auto counted = m_counted.find(idle.get()); counted != m_counted.end()) idleBytes += counted->second;
    // The loaders may decode what the images in use leave of the decode limit, never less than
    // zero: a limit of 100 bytes with 60 held, 20 of them idle, allows 60, since idle ones can
    // still be dropped.
    m_loaders->setByteLimit(std::max<int64_t>(0, m_decodeLimit - (m_byteTotal - idleBytes)));
    std::shared_ptr<ISurface> surface = m_createSurface();
    // loadFile answers true on failure; the new surface is then dropped before anything is
    // recorded or counted.
    if (!surface || m_loaders->loadFile(*surface, name)) return nullptr;
    m_active.emplace(name, surface);
    m_uses[surface.get()] = CUse{name, 1};
    const int64_t bytes = surface->getByteSize();
    m_counted[surface.get()] = bytes;
    m_byteTotal += bytes;
    // The loop also ends when the queue runs dry, so images in use may keep the total above the
    // limit.
    while (m_byteTotal > m_decodeLimit && !m_releaseOrder.empty()) {
        const std::string oldest = m_releaseOrder.front();
        dropIdle(oldest);
    }
    return surface;
}

void CSurfaceManager::release(const std::string& name)
{
    auto active = m_active.find(name);
    if (active != m_active.end()) release(active->second);
}

void CSurfaceManager::release(const std::shared_ptr<ISurface>& surface)
{
    auto use = m_uses.find(surface.get());
    if (use == m_uses.end()) return;
    // Earlier releases only lower the count; the entry stays until the last one.
    if (--use->second.count > 0) return;

    const std::string name = std::move(use->second.name);
    m_uses.erase(use);
    auto active = m_active.find(name);
    if (active == m_active.end()) return;
    std::shared_ptr<ISurface> held = std::move(active->second);
    m_active.erase(active);
    // The total still counts this image: keeping it must not leave the cache over budget.
    if (m_byteTotal > m_budget) {
        // The bytes come off here instead of the image going idle; other holders of the pointer
        // still keep the surface.
        subtract(held.get());
        return;
    }
    m_idle.emplace(name, std::move(held));
    m_releaseOrder.push_back(name);
}

void CSurfaceManager::forget(const std::string& name)
{
    if (m_idle.count(name)) dropIdle(name);
}

void CSurfaceManager::forget(const std::shared_ptr<ISurface>& surface)
{
    if (!surface) return;
    for (const auto& [name, idle] : m_idle) {
        if (idle == surface) {
            // A copy, since dropIdle erases the entry this binding names; the loop then stops, as
            // its iterator is no longer valid.
            dropIdle(std::string(name));
            return;
        }
    }
}

void CSurfaceManager::clearIdle()
{
    // Bytes come off before the table empties, as afterwards the surfaces could not be looked up.
    for (const auto& [name, surface] : m_idle) subtract(surface.get());
    m_idle.clear();
    m_releaseOrder.clear();
}

int32_t CSurfaceManager::getUseCount(const std::shared_ptr<ISurface>& surface) const
{
    auto use = m_uses.find(surface.get());
    return use == m_uses.end() ? 0 : use->second.count;
}

void CSurfaceManager::trim()
{
    while (m_byteTotal > m_budget && !m_idle.empty() && !m_releaseOrder.empty()) {
        // Copied, because dropIdle erases the front element this would refer to.
        const std::string oldest = m_releaseOrder.front();
        dropIdle(oldest);
    }
}

void CSurfaceManager::dropIdle(const std::string& name)
{
    // The name leaves the queue even when it is not idle, so the loops in load and trim always
    // make progress.
    auto queued = std::find(m_releaseOrder.begin(), m_releaseOrder.end(), name);
    if (queued != m_releaseOrder.end()) m_releaseOrder.erase(queued);
    auto idle = m_idle.find(name);
    if (idle == m_idle.end()) return;
    subtract(idle->second.get());
    m_idle.erase(idle);
}

void CSurfaceManager::subtract(const ISurface* surface)
{
    auto counted = m_counted.find(surface);
    // A surface already subtracted is not found again, so the total cannot be lowered twice for
    // it.
    if (counted == m_counted.end()) return;
    m_byteTotal -= counted->second;
    m_counted.erase(counted);
}

}  // namespace quorvel
