// The configuration store.
#include "app/dynamic_variables.h"

#include <cassert>

namespace quorvel {

// Assigning through operator[] inserts a missing key and replaces the variant whatever it held
// before. So a key first set as a bool and then with SetInt answers Type::Int from TypeOf
// afterwards.
void CDynamicVariables::SetInt(const std::string& key, int32_t value) { m_values[key] = value; }
void CDynamicVariables::SetBool(const std::string& key, bool value) { m_values[key] = value; }
void CDynamicVariables::SetString(const std::string& key, std::string value) { m_values[key] = std::move(value); }
void CDynamicVariables::SetStringMap(const std::string& key, StringMap value) { m_values[key] = std::move(value); }

template <typename T>
const T* CDynamicVariables::Find(const std::string& key) const
{
    // A missing key answers null, and each getter turns null into its default. A key of another
    // type fails the assert. With NDEBUG, get_if's null falls through, so the getter answers its
    // default as for a missing key.
    auto it = m_values.find(key);
    if (it == m_values.end()) return nullptr;
    const T* value = std::get_if<T>(&it->second);
    assert(value && "configuration key read as another type than stored");
    return value;
}

int32_t CDynamicVariables::GetInt(const std::string& key) const
{
    const int32_t* value = Find<int32_t>(key);
    return value ? *value : 0;
}

bool CDynamicVariables::GetBool(const std::string& key) const
{
    const bool* value = Find<bool>(key);
    return value ? *value : false;
}

std::string CDynamicVariables::GetString(const std::string& key) const
{
    const std::string* value = Find<std::string>(key);
    return value ? *value : std::string();
}

CDynamicVariables::StringMap CDynamicVariables::GetStringMap(const std::string& key) const
{
    const StringMap* value = Find<StringMap>(key);
    return value ? *value : StringMap();
}

CDynamicVariables::Type CDynamicVariables::TypeOf(const std::string& key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end()) return Type::None;
    // These indices follow the order of the Value variant's alternatives: int32_t, bool,
    // std::string, StringMap. Reordering that variant changes these answers. default covers index
    // 3.
    switch (it->second.index()) {
        case 0: return Type::Int;
        case 1: return Type::Bool;
        case 2: return Type::String;
        default: return Type::StringMap;
    }
}

}  // namespace quorvel
