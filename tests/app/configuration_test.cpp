// The ini. keys: defaults, the WINDOWS overrides and their conversions.
#include <gtest/gtest.h>

#include "app/configuration.h"
#include "app/dynamic_variables.h"
#include "config/ini.h"

namespace quorvel {
namespace {

std::map<std::string, std::string> Configure(const std::string& systemIni)
{
    CIni ini;
    ini.Load(systemIni, CIni::CharRule::ShiftJis);
    CDynamicVariables store;
    StoreConfiguration(store, ini);
    std::map<std::string, std::string> values;
    for (const ConfigKey& key : ConfigKeys()) values[key.storeKey] = FormatConfigValue(store, key);
    return values;
}

TEST(Configuration, DefaultsWithoutSystemIni)
{
    const std::map<std::string, std::string> expected = {
        {"ini.Width", "800"},           {"ini.Height", "600"},           {"ini.SideCut", "false"},
        {"ini.SidePicture", ""},        {"ini.SurfaceCacheSize", "0"},   {"ini.Shader", "false"},
        {"ini.ShaderPath", ""},         {"ini.Boot", "main.iet"},        {"ini.Charset", "Shift_JIS"},
        {"ini.DebugMode", "0"},         {"ini.DebugLevel", "0"},         {"ini.ScreenSaver", "false"},
        {"ini.ScreenSaverTitle", ""},   {"ini.SavePath", ""},            {"ini.SavePathCSIDL", "-1"},
        {"ini.Frameless", "false"},     {"ini.Resizable", "false"},      {"ini.FixedAspectRatio", "false"},
        {"ini.ForceSoftwareRender", "false"}, {"ini.ImageMemoryLimit", "512"},
    };
    EXPECT_EQ(Configure(""), expected);
    EXPECT_EQ(ConfigKeys().size(), expected.size());
}

struct OverrideCase {
    const char* name;
    std::string systemIni;
    std::map<std::string, std::string> expected;  // only the keys that matter
};

class ConfigurationOverride : public testing::TestWithParam<OverrideCase> {};

TEST_P(ConfigurationOverride, Values)
{
    const auto values = Configure(GetParam().systemIni);
    for (const auto& [key, value] : GetParam().expected) EXPECT_EQ(values.at(key), value) << key;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationOverride,
    testing::Values(
        OverrideCase{"EveryKey",
                     "[WINDOWS]\nWIDTH=1280\nHEIGHT=720\nSIDECUT=1\nSIDE_PICTURE=side.png\nSURFACE_CACHE_SIZE=64\n"
                     "SHADER=1\nSHADER_PATH=fx.glsl\nBOOT=start.iet\nCHARSET=utf-8\nDEBUG_MODE=1\nDEBUG_LEVEL=3\n"
                     "SCREEN_SAVER=1\nSCREEN_SAVER_TITLE=Saver\nSAVEPATH=save\\slot\nSAVEPATH_CSIDL=26\n"
                     "FRAMELESS=1\nRESIZABLE=1\nFIXED_ASPECT_RATIO=1\nFORCE_SOFTWARE_RENDER=1\n",
                     {{"ini.Width", "1280"}, {"ini.Height", "720"}, {"ini.SideCut", "true"},
                      {"ini.SidePicture", "side.png"}, {"ini.SurfaceCacheSize", "64"}, {"ini.Shader", "true"},
                      {"ini.ShaderPath", "fx.glsl"}, {"ini.Boot", "start.iet"}, {"ini.Charset", "utf-8"},
                      {"ini.DebugMode", "1"}, {"ini.DebugLevel", "3"}, {"ini.ScreenSaver", "true"},
                      {"ini.ScreenSaverTitle", "Saver"}, {"ini.SavePath", "save\\slot"},
                      {"ini.SavePathCSIDL", "26"}, {"ini.Frameless", "true"}, {"ini.Resizable", "true"},
                      {"ini.FixedAspectRatio", "true"}, {"ini.ForceSoftwareRender", "true"}}},
        OverrideCase{"EmptyKeepsTheDefault", "[WINDOWS]\nWIDTH=\nBOOT=\nSAVEPATH_CSIDL=\n",
                     {{"ini.Width", "800"}, {"ini.Boot", "main.iet"}, {"ini.SavePathCSIDL", "-1"}}},
        OverrideCase{"NonNumericIsZero", "[WINDOWS]\nWIDTH=abc\nHEIGHT=600px\n",
                     {{"ini.Width", "0"}, {"ini.Height", "600"}}},
        OverrideCase{"BooleansAreNumbers", "[WINDOWS]\nFRAMELESS=true\nRESIZABLE=2\nSHADER=-1\nSIDECUT=0\n",
                     {{"ini.Frameless", "false"}, {"ini.Resizable", "true"}, {"ini.Shader", "true"},
                      {"ini.SideCut", "false"}}},
        OverrideCase{"SecondWindowsSectionCounts", "[WINDOWS]\nWIDTH=1\nHEIGHT=2\n[WINDOWS]\nWIDTH=3\n",
                     {{"ini.Width", "3"}, {"ini.Height", "600"}}},
        OverrideCase{"LastRepeatedKeyCounts", "[WINDOWS]\nWIDTH=1\nWIDTH=2\n", {{"ini.Width", "2"}}},
        OverrideCase{"OtherSectionsAndCaseIgnored", "WIDTH=1\n[OTHER]\nWIDTH=2\n[windows]\nWIDTH=3\n[WINDOWS]\nwidth=4\n",
                     {{"ini.Width", "800"}}},
        OverrideCase{"StringsTrimmedOnly", "[WINDOWS]\nSCREEN_SAVER_TITLE =  My saver ; v2  \n",
                     {{"ini.ScreenSaverTitle", "My saver ; v2"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvel
