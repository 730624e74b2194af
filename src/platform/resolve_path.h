// Finding the file a native name stands for when its spelling on disk differs.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::platform {

// The absolute native path of the existing entry that a native name stands for:
// each component that does not exist as written is matched ignoring ASCII case, then
// as its Shift_JIS spelling converted to UTF-8. True when nothing matches.
bool ResolveExistingPath(std::string_view native, std::string& resolved);

}  // namespace quorvel::platform
