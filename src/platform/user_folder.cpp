// Windows special-folder ids mapped onto the XDG base and user directories.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace quorvel::platform {

namespace {

// Where each id leads. The table in docs/save-folders.md explains the choices.
enum class Place {
    None,
    Home,
    DataHome,    // $XDG_DATA_HOME, or ~/.local/share
    ConfigHome,  // $XDG_CONFIG_HOME, or ~/.config
    CacheHome,   // $XDG_CACHE_HOME, or ~/.cache
    Desktop,     // user-dirs.dirs entries, with their usual defaults
    Documents,
    Music,
    Pictures,
    Videos,
    Templates,
};

struct CFolderRule {
    int csidl;
    Place place;
    const char* below;  // a folder below the place, or nullptr
};

constexpr CFolderRule kRules[] = {
    {csidl::Desktop, Place::Desktop, nullptr},
    {csidl::DesktopDirectory, Place::Desktop, nullptr},
    {csidl::CommonDesktopDirectory, Place::Desktop, nullptr},
    // The start menu and the startup folders have no folder on purpose: the
    // desktop runs what lies there (autostart entries, menu entries), and a
    // game must not put files where they would be run. A save path below
    // them is taken from the game's own folder instead.
    {csidl::Personal, Place::Documents, nullptr},
    {csidl::MyDocuments, Place::Documents, nullptr},
    {csidl::CommonDocuments, Place::Documents, nullptr},
    {csidl::MyMusic, Place::Music, nullptr},
    {csidl::CommonMusic, Place::Music, nullptr},
    {csidl::MyPictures, Place::Pictures, nullptr},
    {csidl::CommonPictures, Place::Pictures, nullptr},
    {csidl::MyVideo, Place::Videos, nullptr},
    {csidl::CommonVideo, Place::Videos, nullptr},
    {csidl::Templates, Place::Templates, nullptr},
    {csidl::CommonTemplates, Place::Templates, nullptr},
    {csidl::Fonts, Place::DataHome, "fonts"},
    {csidl::AppData, Place::DataHome, nullptr},
    {csidl::LocalAppData, Place::DataHome, nullptr},
    {csidl::CommonAppData, Place::DataHome, nullptr},
    {csidl::ProgramFiles, Place::DataHome, nullptr},
    {csidl::ProgramFilesX86, Place::DataHome, nullptr},
    {csidl::ProgramFilesCommon, Place::DataHome, nullptr},
    {csidl::ProgramFilesCommonX86, Place::DataHome, nullptr},
    {csidl::InternetCache, Place::CacheHome, nullptr},
    {csidl::Profile, Place::Home, nullptr},
};

// Windows lets callers add flags such as CSIDL_FLAG_CREATE above the id itself.
constexpr int kFlagMask = 0xFF00;

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A folder below another, minding the root.
std::string Below(const std::string& folder, const char* relative) {
    return (folder == "/" ? std::string() : folder) + "/" + relative;
}

std::string Home() {
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return WithoutTrailingSlashes(home);
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir == '/')
        return WithoutTrailingSlashes(entry->pw_dir);
    return {};
}

// An XDG base directory: the variable when it holds an absolute path (the XDG rules
// say to ignore relative ones), else the default below the home folder.
std::string BaseDirectory(const char* variable, const char* belowHome) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') return WithoutTrailingSlashes(value);
    std::string home = Home();
    if (home.empty()) return {};
    return Below(home, belowHome);
}

// Reads one entry of user-dirs.dirs, whose lines look like
// XDG_DOCUMENTS_DIR="$HOME/Documents" and whose values are either "$HOME/..." or an
// absolute path. False when the entry is absent or unusable.
bool ReadUserDirectory(const std::string& key, const std::string& home, std::string& value) {
    std::string config = BaseDirectory("XDG_CONFIG_HOME", ".config");
    if (config.empty()) return false;
    std::string file = Below(config, "user-dirs.dirs");
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (!stream) return false;
    // The file is a handful of lines; a larger one is not what we expect to read.
    std::string text(64 * 1024, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), stream));
    std::fclose(stream);

    bool found = false;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        std::string_view line(text.data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.substr(0, key.size()) != key) continue;
        line.remove_prefix(key.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() != '=') continue;
        line.remove_prefix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() != '"') continue;
        line.remove_prefix(1);

        std::string path;
        if (line.substr(0, 5) == "$HOME") {
            if (home.empty()) continue;
            path = home;
            line.remove_prefix(5);
            if (!line.empty() && line.front() != '/' && line.front() != '"') continue;
        } else if (line.empty() || line.front() != '/') {
            continue;
        }
        bool closed = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') {
                closed = true;
                break;
            }
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            path += line[i];
        }
        if (!closed) continue;
        // A later line replaces an earlier one, as when the shell reads the file.
        value = WithoutTrailingSlashes(path);
        found = true;
    }
    return found;
}

std::string UserDirectory(const char* key, const char* defaultBelowHome) {
    std::string home = Home();
    std::string value;
    if (ReadUserDirectory(key, home, value)) return value;
    if (home.empty()) return {};
    return Below(home, defaultBelowHome);
}

std::string PlaceDirectory(Place place) {
    switch (place) {
        case Place::None: return {};
        case Place::Home: return Home();
        case Place::DataHome: return BaseDirectory("XDG_DATA_HOME", ".local/share");
        case Place::ConfigHome: return BaseDirectory("XDG_CONFIG_HOME", ".config");
        case Place::CacheHome: return BaseDirectory("XDG_CACHE_HOME", ".cache");
        case Place::Desktop: return UserDirectory("XDG_DESKTOP_DIR", "Desktop");
        case Place::Documents: return UserDirectory("XDG_DOCUMENTS_DIR", "Documents");
        case Place::Music: return UserDirectory("XDG_MUSIC_DIR", "Music");
        case Place::Pictures: return UserDirectory("XDG_PICTURES_DIR", "Pictures");
        case Place::Videos: return UserDirectory("XDG_VIDEOS_DIR", "Videos");
        case Place::Templates: return UserDirectory("XDG_TEMPLATES_DIR", "Templates");
    }
    return {};
}

}  // namespace

std::string SpecialFolder(int id) {
    if (id < 0 || id > 0xFFFF) return {};
    id &= ~kFlagMask;
    for (const CFolderRule& rule : kRules) {
        if (rule.csidl != id) continue;
        std::string folder = PlaceDirectory(rule.place);
        if (folder.empty() || !rule.below) return folder;
        return Below(folder, rule.below);
    }
    return {};
}

}  // namespace quorvel::platform
