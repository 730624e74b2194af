// Fuzz target: any bytes attached in both framings and read, with tags on and
// off, as an archive index and as a save record of every kind of item.
#include <cstddef>
#include <cstdint>

#include "save/serializer.h"

namespace {

using namespace quorvel;

// One archive index entry as read here: path, offset and size, all under tag 0. serialize is empty
// because the target only reads.
struct Info : ISerializable {
    std::string path;
    int32_t offset = 0;
    int32_t size = 0;
    void serialize(CSerializer&) override {}
    void deserialize(CSerializer& s) override
    {
        s.item(0, path);
        s.item(0, offset);
        s.item(0, size);
    }
};

// One tag per field, 1 to 13: scalars, a string, each standard container, a nested object and
// std::any values, so that every kind of item is read from the same bytes.
struct Record : ISerializable {
    bool flag = false;
    int8_t small = 0;
    uint8_t byte = 0;
    uint32_t word = 0;
    float real = 0;
    std::string name;
    std::vector<Info> infos;
    std::map<std::string, std::vector<int32_t>> table;
    std::set<uint8_t> keys;
    std::list<std::string> words;
    std::deque<std::map<int32_t, std::string>> nested;
    Info info;
    std::vector<std::any> values;
    void serialize(CSerializer&) override {}
    void deserialize(CSerializer& s) override
    {
        s.item(1, flag);
        s.item(2, small);
        s.item(3, byte);
        s.item(4, word);
        s.item(5, real);
        s.item(6, name);
        s.item(7, infos);
        s.item(8, table);
        s.item(9, keys);
        s.item(10, words);
        s.item(11, nested);
        s.object(12, info);
        s.item(13, values);
    }
};

// Reads type code 1 as an Info payload.
class InfoExtension : public ISerializerExtension {
public:
    bool writeValue(CSerializer&, const std::any&) override { return false; }
    // Only type code 1 is claimed, read as an Info under the payload tag, and the value kept is
    // its path alone; any other code returns false.
    bool readValue(CSerializer& s, uint32_t code, std::any& value) override
    {
        if (code != 1) return false;
        Info info;
        s.object(CSerializer::kValuePayloadTag, info);
        value = info.path;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemory payload = CMemory::FromBytes(std::vector<uint8_t>(data, data + size));
    // Both framings, each with tags off and on: four readings of one payload.
    for (Framing framing : {Framing::Tabled, Framing::Sequential}) {
        for (bool tags : {false, true}) {
            CSerializer index;
            // A false result means the attach succeeded; only then are the reads run.
            if (!index.attach(payload, framing)) {
                index.setTagsEnabled(tags);
                uint32_t count = 0;
                // The count comes from the input, so the loop ends at the first failed read of a
                // name or an entry.
                index.item(0, count);
                for (uint32_t i = 0; i < count; ++i) {
                    std::string name;
                    Info info;
                    if (!index.item(0, name) || !index.object(0, info)) break;
                }
            }
            CSerializer save;
            if (!save.attach(payload, framing)) {
                save.setTagsEnabled(tags);
                save.registerExtension(std::make_shared<InfoExtension>());
                // A record read at the root, then the same type read as an object under tag 20 and
                // again under tag 0, so that nested paths are reached as well.
                Record atRoot, nested;
                atRoot.deserialize(save);
                save.object(20, nested);
                save.object(0, nested);
            }
        }
    }
    return 0;
}
