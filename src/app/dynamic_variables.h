// CDynamicVariables: the configuration store of a game run (system.ini keys,
// the command line and the program, data and save paths). The entry fills it
// and hands it to the main window and the engine.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

namespace quorvel {

class CDynamicVariables {
public:
    using StringMap = std::map<std::string, std::string>;

    // Each setter replaces whatever was stored under the key, of any type.
    void SetInt(const std::string& key, int32_t value);
    void SetBool(const std::string& key, bool value);
    void SetString(const std::string& key, std::string value);
    void SetStringMap(const std::string& key, StringMap value);

    // A missing key answers 0, false, "" or an empty map. Asking for another
    // type than the one stored is a programming error: it asserts, and a build
    // without assertions answers as for a missing key.
    int32_t GetInt(const std::string& key) const;
    bool GetBool(const std::string& key) const;
    std::string GetString(const std::string& key) const;
    StringMap GetStringMap(const std::string& key) const;

    bool Has(const std::string& key) const { return m_values.count(key) != 0; }
    // The type stored under key, so that text can be stored as what the key holds.
    enum class Type { None, Int, Bool, String, StringMap };
    Type TypeOf(const std::string& key) const;

private:
    using Value = std::variant<int32_t, bool, std::string, StringMap>;

    template <typename T>
    const T* Find(const std::string& key) const;

    std::unordered_map<std::string, Value> m_values;
};

}  // namespace quorvel
