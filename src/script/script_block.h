// CScriptBlock: one element of a script — a tag name, its parameters and the
// line it came from. Text is a block named "print" with the text in "data".
// Stored event handlers and recorded tags are script blocks too.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "save/serializer.h"

namespace quorvel {

class CScriptBlock : public ISerializable {
public:
    using Params = std::map<std::string, std::string>;

    CScriptBlock() = default;
    CScriptBlock(std::string name, Params params = {}, int32_t line = 0)
        : name(std::move(name)), params(std::move(params)), line(line) {}

    // The parameter's value, or fallback when it is absent.
    const std::string& Get(const std::string& key, const std::string& fallback = Empty()) const
    {
        auto it = params.find(key);
        return it == params.end() ? fallback : it->second;
    }
    bool Has(const std::string& key) const { return params.count(key) != 0; }

    void serialize(CSerializer& serializer) override;
    void deserialize(CSerializer& serializer) override;

    std::string name;
    Params params;
    int32_t line = 0;   // 1-based source line; 0 for generated blocks; negative for blocks made by Lua
    std::string file;   // only for blocks made by Lua: the Lua source file; not saved

private:
    static const std::string& Empty()
    {
        static const std::string empty;
        return empty;
    }
};

}  // namespace quorvel
