// A count of the changes that can alter the picture: every property, image,
// tree or page change raises it. A frame composed at the same count as the
// last one would be the same picture, so it is neither composed nor presented.
#pragma once

#include <cstdint>

namespace quorvel {

inline uint64_t g_sceneChanges = 0;

inline void NoteSceneChange() { ++g_sceneChanges; }
inline uint64_t SceneChangeCount() { return g_sceneChanges; }

}  // namespace quorvel
