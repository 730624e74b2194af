// Pictures that tests put into game folders: a surface encoded as PNG.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gfx/surface.h"
#include "image/png.h"
#include "support/test_support.h"

namespace quorvel::test {

// The PNG bytes of the surface; empty (and a failed test) when it cannot be encoded.
inline std::string PngBytes(CSurface& surface)
{
    CPng::CMemoryWriter buffer;
    if (CPng().encodeToMemory(surface, buffer)) {
        ADD_FAILURE() << "the picture could not be encoded as PNG";
        return {};
    }
    return std::string(reinterpret_cast<const char*>(buffer.data.get()), buffer.used);
}

inline void WritePng(const std::string& path, CSurface& surface) { WriteFile(path, PngBytes(surface)); }

}  // namespace quorvel::test
