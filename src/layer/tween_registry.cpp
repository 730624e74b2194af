// CTweenRegistry. Completion actions run from inside the walk and may end,
// add or delete anything; the walk therefore never lets anyone else take an
// entry out of the map it is iterating - they only mark tweens ended, and the
// walk removes them when their update reports it.
#include "layer/tween_registry.h"

#include <cassert>

namespace quorvel {

int CTweenRegistry::add(std::unique_ptr<ITween> tween)
{
    const int id = m_nextId++;
    (m_updating ? m_added : m_tweens)[id] = std::move(tween);
    return id;
}

ITween* CTweenRegistry::find(int id) const
{
    if (auto it = m_tweens.find(id); it != m_tweens.end()) return it->second.get();
    if (auto it = m_added.find(id); it != m_added.end()) return it->second.get();
    return nullptr;
}

bool CTweenRegistry::stop(int id)
{
    if (m_updating) {
        ITween* tween = find(id);
        if (!tween) return true;
        tween->stop();
        return false;
    }
    auto node = m_tweens.extract(id);
    if (node.empty()) node = m_added.extract(id);
    if (node.empty()) return true;
    node.mapped()->stop();
    return false;
}

bool CTweenRegistry::finish(int id)
{
    if (m_updating) {
        ITween* tween = find(id);
        if (!tween) return true;
        tween->finish();
        return false;
    }
    // Taken out first: the completion action may ask for the same tween again.
    auto node = m_tweens.extract(id);
    if (node.empty()) node = m_added.extract(id);
    if (node.empty()) return true;
    node.mapped()->finish();
    return false;
}

void CTweenRegistry::update(uint32_t now)
{
    assert(!m_updating && "tween update from inside a tween");
    m_updating = true;
    for (auto it = m_tweens.begin(); it != m_tweens.end();) {
        if (it->second->update(now))
            it = m_tweens.erase(it);
        else
            ++it;
    }
    m_updating = false;
    m_tweens.merge(m_added);
    if (m_clearAfterUpdate) {
        m_clearAfterUpdate = false;
        clear();
    }
}

void CTweenRegistry::clear()
{
    if (m_updating) {
        for (auto& [id, tween] : m_tweens) tween->stop();
        for (auto& [id, tween] : m_added) tween->stop();
        m_clearAfterUpdate = true;
        return;
    }
    std::map<int, std::unique_ptr<ITween>> tweens, added;
    tweens.swap(m_tweens);
    added.swap(m_added);
}

}  // namespace quorvel
