// The ini. keys of the configuration store and how system.ini fills them.
#include "app/configuration.h"

#include "app/dynamic_variables.h"
#include "config/ini.h"

namespace quorvel {

namespace {

using T = ConfigKey::Type;

constexpr ConfigKey kKeys[] = {
    {"ini.Width", T::Int, 800, "", "WIDTH"},
    {"ini.Height", T::Int, 600, "", "HEIGHT"},
    {"ini.SideCut", T::Bool, 0, "", "SIDECUT"},
    {"ini.SidePicture", T::String, 0, "", "SIDE_PICTURE"},
    {"ini.SurfaceCacheSize", T::Int, 0, "", "SURFACE_CACHE_SIZE"},
    {"ini.Shader", T::Bool, 0, "", "SHADER"},
    {"ini.ShaderPath", T::String, 0, "", "SHADER_PATH"},
    {"ini.Boot", T::String, 0, "main.iet", "BOOT"},
    {"ini.Charset", T::String, 0, "Shift_JIS", "CHARSET"},
    {"ini.DebugMode", T::Int, 0, "", "DEBUG_MODE"},
    {"ini.DebugLevel", T::Int, 0, "", "DEBUG_LEVEL"},
    {"ini.ScreenSaver", T::Bool, 0, "", "SCREEN_SAVER"},
    {"ini.ScreenSaverTitle", T::String, 0, "", "SCREEN_SAVER_TITLE"},
    {"ini.SavePath", T::String, 0, "", "SAVEPATH"},
    {"ini.SavePathCSIDL", T::Int, -1, "", "SAVEPATH_CSIDL"},
    {"ini.Frameless", T::Bool, 0, "", "FRAMELESS"},
    {"ini.Resizable", T::Bool, 0, "", "RESIZABLE"},
    {"ini.FixedAspectRatio", T::Bool, 0, "", "FIXED_ASPECT_RATIO"},
    {"ini.ForceSoftwareRender", T::Bool, 0, "", "FORCE_SOFTWARE_RENDER"},
    {"ini.ImageMemoryLimit", T::Int, 512, "", "IMAGE_MEMORY_LIMIT"},
};

constexpr const char* kSection = "WINDOWS";

}  // namespace

std::span<const ConfigKey> ConfigKeys() { return kKeys; }

void StoreConfiguration(CDynamicVariables& store, const CIni& ini)
{
    for (const ConfigKey& key : kKeys) {
        switch (key.type) {
        case T::Int: store.SetInt(key.storeKey, key.intDefault); break;
        case T::Bool: store.SetBool(key.storeKey, key.intDefault != 0); break;
        case T::String: store.SetString(key.storeKey, key.stringDefault); break;
        }
    }
    for (const ConfigKey& key : kKeys) {
        switch (key.type) {
        case T::Int: store.SetInt(key.storeKey, ini.GetInt(kSection, key.iniKey, key.intDefault)); break;
        case T::Bool: store.SetBool(key.storeKey, ini.GetBool(kSection, key.iniKey, key.intDefault != 0)); break;
        case T::String: store.SetString(key.storeKey, ini.GetString(kSection, key.iniKey, key.stringDefault)); break;
        }
    }
}

void LoadConfiguration(CDynamicVariables& store)
{
    CIni ini;
    ini.Open("system.ini");  // a missing file leaves ini empty: the defaults stand
    StoreConfiguration(store, ini);
}

std::string FormatConfigValue(const CDynamicVariables& store, const ConfigKey& key)
{
    switch (key.type) {
    case T::Int: return std::to_string(store.GetInt(key.storeKey));
    case T::Bool: return store.GetBool(key.storeKey) ? "true" : "false";
    case T::String: return store.GetString(key.storeKey);
    }
    return std::string();
}

}  // namespace quorvel
