// Finding the file a native name stands for when its spelling on disk differs.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::platform {

// The absolute native path of the existing entry that a native name stands for:
// each component that does not exist as written is matched ignoring ASCII case, then
// as its Shift_JIS spelling converted to UTF-8. True when nothing matches.
bool ResolveExistingPath(std::string_view native, std::string& resolved);

// The absolute native path a file about to be written stands for: the folders
// must exist (under any spelling ResolveExistingPath accepts); the last
// component is the existing entry that matches it, or keeps its spelling. True
// when a folder along the name is missing.
bool ResolveWritablePath(std::string_view native, std::string& resolved);

}  // namespace quorvel::platform
