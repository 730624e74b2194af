// CScriptBlock's save record.
#include "script/script_block.h"

namespace quorvel {

namespace {
// Items of a saved block. An item 1 holding 0 marks the older form, in which
// the name carried a text.
constexpr uint32_t kOldFormTag = 1;
constexpr uint32_t kLineTag = 2;
constexpr uint32_t kNameTag = 3;
constexpr uint32_t kParamsTag = 4;
}  // namespace

void CScriptBlock::serialize(CSerializer& serializer)
{
    serializer.item(kLineTag, line);
    serializer.item(kNameTag, name);
    serializer.item(kParamsTag, params);
}

void CScriptBlock::deserialize(CSerializer& serializer)
{
    serializer.item(kLineTag, line);
    serializer.item(kNameTag, name);
    serializer.item(kParamsTag, params);
    int32_t oldForm = -1;
    if (serializer.item(kOldFormTag, oldForm) && oldForm == 0) {
        params["data"] = name;
        name = "print";
    }
}

}  // namespace quorvel
