// CTweenRegistry: the table of running tweens of one scene, advanced once per
// frame by the engine and by nothing else. Identifiers count up from 0 and
// are never reused, so a stale identifier finds nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "layer/tween.h"

namespace quorvel {

class CTweenRegistry {
public:
    CTweenRegistry() = default;
    CTweenRegistry(const CTweenRegistry&) = delete;
    CTweenRegistry& operator=(const CTweenRegistry&) = delete;

    // Registers a tween under a new identifier. During update it waits in
    // the second map and joins the walk at the next frame.
    int add(std::unique_ptr<ITween> tween);
    // The tween under id in either map; nullptr when it has ended or never was.
    ITween* find(int id) const;
    bool contains(int id) const { return find(id) != nullptr; }
    // Ends the tween under id where it is / at its final value (with its
    // completion action). True when there is no such tween.
    bool stop(int id);
    bool finish(int id);

    // Advances every tween to now in identifier order and destroys those that
    // ended; tweens registered meanwhile wait for the next frame.
    void update(uint32_t now);
    // Destroys every tween without running completion actions.
    void clear();

    size_t size() const { return m_tweens.size() + m_added.size(); }
    bool isUpdating() const { return m_updating; }

private:
    std::map<int, std::unique_ptr<ITween>> m_tweens;
    // Registered during update, moved into m_tweens after the walk.
    std::map<int, std::unique_ptr<ITween>> m_added;
    int m_nextId = 0;
    bool m_updating = false;
    bool m_clearAfterUpdate = false;
};

}  // namespace quorvel
