// Reading and writing the compiled form of a script: "QSB", a byte the reader
// ignores (our writer's format version), a zero byte, the record count, then
// records of blocks and labels. Integers are 32-bit little-endian; a string is
// its length L and L + 1 bytes ending in a zero.
#include "script/compiled_script.h"

#include <algorithm>
#include <utility>

#include "base/endian.h"

namespace quorvel {

namespace {

constexpr uint32_t kBlockRecord = 0;
constexpr uint32_t kLabelRecord = 1;

class CReader {
public:
    explicit CReader(std::string_view bytes) : m_bytes(bytes) {}

    bool U32(uint32_t& value)
    {
        if (m_bytes.size() - m_pos < 4) return true;
        value = LoadLe32(reinterpret_cast<const uint8_t*>(m_bytes.data() + m_pos));
        m_pos += 4;
        return false;
    }

    // The length is checked against what is left before anything is
    // allocated; the text ends at its first zero byte.
    bool String(std::string& value)
    {
        uint32_t length = 0;
        if (U32(length)) return true;
        const uint64_t stored = uint64_t(length) + 1;
        if (m_bytes.size() - m_pos < stored) return true;
        const std::string_view raw = m_bytes.substr(m_pos, static_cast<size_t>(stored));
        value.assign(raw.substr(0, std::min(raw.find('\0'), raw.size())));
        m_pos += static_cast<size_t>(stored);
        return false;
    }

    size_t Remaining() const { return m_bytes.size() - m_pos; }
    void Seek(size_t pos) { m_pos = pos; }

private:
    std::string_view m_bytes;
    size_t m_pos = 0;
};

void PutU32(std::string& out, uint32_t value)
{
    uint8_t bytes[4];
    StoreLe32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

void PutString(std::string& out, std::string_view text)
{
    PutU32(out, static_cast<uint32_t>(text.size()));
    out.append(text);
    out.push_back('\0');
}

}  // namespace

bool CCompiledScript::IsCompiled(std::string_view bytes)
{
    return bytes.size() >= 5 && bytes.substr(0, 3) == "QSB" && bytes[4] == 0;
}

bool CCompiledScript::Read(std::string_view bytes, std::vector<CScriptBlock>& blocks, ScriptLabels& labels,
                           std::string* error)
{
    auto fail = [error](const char* reason) {
        if (error) *error = reason;
        return true;
    };
    if (!IsCompiled(bytes)) return fail("not a compiled script");
    CReader reader(bytes);
    reader.Seek(5);
    uint32_t count = 0;
    if (reader.U32(count)) return fail("truncated header");

    std::vector<CScriptBlock> readBlocks;
    ScriptLabels readLabels;
    // The smallest record is a type and an empty string (9 bytes): a count
    // that promises more records than the data could hold is refused before
    // anything is read, and nothing is reserved from it.
    if (count > reader.Remaining() / 9) return fail("record count larger than the data");
    // Room for the blocks saves regrowing the list; a block record takes at
    // least 17 bytes, so the data bounds what is reserved whatever the count.
    readBlocks.reserve(std::min<size_t>(count, reader.Remaining() / 17));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type = 0;
        std::string name;
        if (reader.U32(type) || reader.String(name)) return fail("truncated record");
        if (type == kBlockRecord) {
            uint32_t line = 0, params = 0;
            if (reader.U32(line) || reader.U32(params)) return fail("truncated block");
            if (params > reader.Remaining() / 10) return fail("parameter count larger than the data");
            CScriptBlock block(std::move(name), {}, static_cast<int32_t>(line));
            for (uint32_t p = 0; p < params; ++p) {
                std::string key, value;
                if (reader.String(key) || reader.String(value)) return fail("truncated parameter");
                block.params.emplace(std::move(key), std::move(value));  // a repeated key keeps the first
            }
            readBlocks.push_back(std::move(block));
        } else if (type == kLabelRecord) {
            readLabels.insert_or_assign(std::move(name), static_cast<int32_t>(readBlocks.size()));
        }
        // Records of other types carry only their string and are passed over.
    }
    blocks = std::move(readBlocks);
    labels = std::move(readLabels);
    return false;
}

std::string CCompiledScript::Write(const std::vector<CScriptBlock>& blocks, const ScriptLabels& labels)
{
    // Labels are written just before the block they point at; several labels
    // at one place go in name order so that the output does not depend on the
    // hash table's order. One outside the script points at its end.
    const auto end = static_cast<int32_t>(blocks.size());
    std::vector<std::pair<int32_t, const std::string*>> places;
    places.reserve(labels.size());
    for (const auto& [name, index] : labels) places.emplace_back(index < 0 || index > end ? end : index, &name);
    std::sort(places.begin(), places.end(),
              [](const auto& a, const auto& b) { return a.first != b.first ? a.first < b.first : *a.second < *b.second; });

    std::string out = "QSB";
    out.push_back(static_cast<char>(kFormatVersion));
    out.push_back('\0');
    PutU32(out, static_cast<uint32_t>(blocks.size() + places.size()));
    size_t label = 0;
    for (size_t i = 0; i <= blocks.size(); ++i) {
        while (label < places.size() && static_cast<size_t>(places[label].first) == i) {
            PutU32(out, kLabelRecord);
            PutString(out, *places[label].second);
            ++label;
        }
        if (i == blocks.size()) break;
        const CScriptBlock& block = blocks[i];
        PutU32(out, kBlockRecord);
        PutString(out, block.name);
        PutU32(out, static_cast<uint32_t>(block.line));
        PutU32(out, static_cast<uint32_t>(block.params.size()));
        for (const auto& [key, value] : block.params) {
            PutString(out, key);
            PutString(out, value);
        }
    }
    return out;
}

}  // namespace quorvel
