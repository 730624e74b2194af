// The start-up configuration: every ini. key of the configuration store with
// its type, its default and the WINDOWS key of system.ini that overrides it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quorvel {

class CDynamicVariables;
class CIni;

struct ConfigKey {
    enum class Type { Int, Bool, String };
    const char* storeKey;       // "ini.Width"
    Type type;
    int32_t intDefault;         // for Int and Bool keys
    const char* stringDefault;  // for String keys
    const char* iniKey;         // "WIDTH" in the WINDOWS section
};

// The keys in the order they are stored, overridden and listed.
std::span<const ConfigKey> ConfigKeys();

// Stores every default, then overrides each key from the WINDOWS section of
// ini: a missing or empty value keeps the default, integers convert by the
// atoi rule, booleans are that number compared with 0, strings are taken as
// they are.
void StoreConfiguration(CDynamicVariables& store, const CIni& ini);

// Reads system.ini through the pack-aware file class and stores the
// configuration; without the file the defaults stand.
void LoadConfiguration(CDynamicVariables& store);

// The stored value of a key as text: integers in decimal, booleans as
// "true" or "false", strings raw.
std::string FormatConfigValue(const CDynamicVariables& store, const ConfigKey& key);

}  // namespace quorvel
