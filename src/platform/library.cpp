// Native libraries for callnative, loaded with dlopen; Windows names find their Linux builds.
#include <dlfcn.h>

#include <vector>

#include "platform/platform.h"
#include "platform/resolve_path.h"

namespace quorvel::platform {

namespace {

bool EndsWithDll(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return tail == ".dll";
}

// A game names the library it was built with on Windows ("plugin.dll", or "plugin"
// with the extension left for LoadLibrary to add); its Linux build is "plugin.so".
std::vector<std::string> Candidates(const std::string& native) {
    std::vector<std::string> names{native};
    size_t slash = native.rfind('/');
    size_t dot = native.rfind('.');
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (!hasExtension)
        names.push_back(native + ".so");
    else if (EndsWithDll(native))
        names.push_back(native.substr(0, native.size() - 4) + ".so");
    return names;
}

LibraryHandle Open(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

LibraryHandle OpenCandidate(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        if (LibraryHandle library = Open(name)) return library;
        std::string resolved;
        if (!ResolveExistingPath(name, resolved) && resolved != name) return Open(resolved);
        return nullptr;
    }
    // Windows looks beside the game before the system folders; dlopen alone would
    // search only the system's library path for a name without a slash.
    std::string local;
    if (!ResolveExistingPath(name, local))
        if (LibraryHandle library = Open(local)) return library;
    return Open(name);
}

}  // namespace

LibraryHandle LoadLibrary(const std::string& name) {
    std::string native = NativePath(name);
    if (native.empty() || native.find('\0') != std::string::npos) return nullptr;
    for (const std::string& candidate : Candidates(native))
        if (LibraryHandle library = OpenCandidate(candidate)) return library;
    return nullptr;
}

void* LibrarySymbol(LibraryHandle library, const char* symbol) {
    // dlsym with a null handle would search every loaded library instead of failing.
    if (!library || !symbol) return nullptr;
    return dlsym(library, symbol);
}

void FreeLibrary(LibraryHandle library) {
    if (library) dlclose(library);
}

}  // namespace quorvel::platform
