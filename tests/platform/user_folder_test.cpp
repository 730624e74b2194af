// Windows special-folder ids mapped onto XDG folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/platform.h"
#include "support/test_support.h"

namespace quorvel::platform {
namespace {

// Sets or clears an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    ~ScopedVariable() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class SpecialFolders : public ::testing::Test {
protected:
    test::TempDir m_dir;
    const std::string m_home = m_dir / "home";
    ScopedVariable m_homeVariable{"HOME", m_home + "/"};
    ScopedVariable m_config{"XDG_CONFIG_HOME", m_dir / "config"};
    ScopedVariable m_data{"XDG_DATA_HOME", m_dir / "data"};
    ScopedVariable m_cache{"XDG_CACHE_HOME", std::nullopt};
};

TEST_F(SpecialFolders, MapOntoXdgFolders) {
    test::WriteFile(m_dir / "config/user-dirs.dirs",
                    "# written by xdg-user-dirs-update\n"
                    "XDG_DESKTOP_DIR=\"$HOME/\"\n"
                    "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                    "  XDG_MUSIC_DIR = \"/srv/My \\\"Music\\\"/\"\n"
                    "XDG_PICTURES_DIR=\"relative/is/ignored\"\n"
                    "XDG_VIDEOS_DIR=\"$HOME/Old\"\n"
                    "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    struct Case {
        int id;
        std::string expected;
    } cases[] = {
        {csidl::Personal, m_home + "/Dokumente"},
        {csidl::MyDocuments, m_home + "/Dokumente"},
        {csidl::CommonDocuments, m_home + "/Dokumente"},
        {csidl::Personal | 0x8000, m_home + "/Dokumente"},
        {csidl::Desktop, m_home},
        {csidl::MyMusic, "/srv/My \"Music\""},
        {csidl::MyPictures, m_home + "/Pictures"},
        {csidl::CommonVideo, m_home + "/Filme"},
        {csidl::Templates, m_home + "/Templates"},
        {csidl::AppData, m_dir / "data"},
        {csidl::LocalAppData, m_dir / "data"},
        {csidl::CommonAppData, m_dir / "data"},
        {csidl::Fonts, m_dir / "data/fonts"},
        // Folders the desktop runs things from give none.
        {csidl::Startup, ""},
        {csidl::CommonStartup, ""},
        {csidl::Programs, ""},
        {csidl::StartMenu, ""},
        {csidl::InternetCache, m_home + "/.cache"},
        {csidl::Profile, m_home},
        {csidl::Windows, ""},
        {csidl::System, ""},
        {0x99, ""},
        {-1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SpecialFolder(c.id), c.expected) << "id " << c.id;
}

TEST_F(SpecialFolders, DefaultsWithoutUserDirsOrWithRelativeVariables) {
    ScopedVariable relative("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(SpecialFolder(csidl::Personal), m_home + "/Documents");
    EXPECT_EQ(SpecialFolder(csidl::DesktopDirectory), m_home + "/Desktop");
    EXPECT_EQ(SpecialFolder(csidl::AppData), m_home + "/.local/share");
}

}  // namespace
}  // namespace quorvel::platform
