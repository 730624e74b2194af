// Native libraries by their Linux or Windows names.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include "platform/platform.h"
#include "support/test_support.h"

namespace quorvel::platform {
namespace {

using CosFunction = double (*)(double);

TEST(Libraries, LoadsASystemLibraryAndFindsItsSymbols) {
    LibraryHandle libm = LoadLibrary("libm.so.6");
    ASSERT_NE(libm, nullptr);
    auto cosine = reinterpret_cast<CosFunction>(LibrarySymbol(libm, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(LibrarySymbol(libm, "no_such_symbol_here"), nullptr);
    EXPECT_EQ(LibrarySymbol(nullptr, "cos"), nullptr);
    FreeLibrary(libm);
    FreeLibrary(nullptr);
    EXPECT_EQ(LoadLibrary("libquorvel_no_such_library.so"), nullptr);
}

TEST(Libraries, WindowsNamesFindTheSharedObjectBesideTheGame) {
    LibraryHandle libm = LoadLibrary("libm.so.6");
    ASSERT_NE(libm, nullptr);
    Dl_info info{};
    ASSERT_NE(dladdr(LibrarySymbol(libm, "cos"), &info), 0);
    test::TempDir dir;
    ASSERT_EQ(symlink(info.dli_fname, (dir / "plugin.so").c_str()), 0);

    for (const std::string& name : {dir.path() + "\\Plugin.DLL", dir.path() + "/plugin"}) {
        LibraryHandle plugin = LoadLibrary(name);
        EXPECT_NE(plugin, nullptr) << name;
        EXPECT_NE(LibrarySymbol(plugin, "cos"), nullptr) << name;
        FreeLibrary(plugin);
    }

    // A bare name is looked for in the current directory (the game's folder) first.
    std::string old = CurrentDirectory();
    ASSERT_FALSE(SetCurrentDirectory(dir.path()));
    LibraryHandle plugin = LoadLibrary("plugin.dll");
    SetCurrentDirectory(old);
    EXPECT_NE(plugin, nullptr);
    FreeLibrary(plugin);
    FreeLibrary(libm);
}

}  // namespace
}  // namespace quorvel::platform
