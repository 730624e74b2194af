// CQuorvelKeyConfig: the default role table and its saved form.
#include "input/quorvel_key_config.h"

#include <initializer_list>

namespace quorvel {

namespace {

constexpr uint32_t kKeySetsTag = 1;

// Every key of the "any key" roles: buttons, Return, Escape, Space, the arrows
// up and down, A, Shift, Ctrl, the touch gestures and both wheel notches.
constexpr int kAllKeys[] = {1, 13, 2, 27, 32, 38, 40, 65, 16, 17, 139, 140, 143, 151, 152, 153, 154,
                            keys::kWheelUp, keys::kWheelDown};

}  // namespace

CQuorvelKeyConfig::CQuorvelKeyConfig()
{
    const auto bind = [this](int role, std::initializer_list<int> list) {
        clearRole(role);
        for (int key : list) addKey(role, key);
    };
    bind(roles::kAdvance, {1, 13, keys::kWheelDown});
    bind(roles::kOpenRightClick, {2, 27, 139});
    bind(roles::kLeaveRightClick, {2, 27, 139});
    bind(roles::kHide, {32, 154});
    clearRole(roles::kShow);
    for (int key : kAllKeys) addKey(roles::kShow, key);
    bind(roles::kOpenBacklog, {38, 151, keys::kWheelUp});
    bind(roles::kCloseBacklog, {2, 27, 139});
    bind(roles::kBacklogBack, {38, 151, keys::kWheelUp});
    bind(roles::kBacklogForward, {40, 153, keys::kWheelDown});
    bind(roles::kStartAutoMode, {65, 143});
    clearRole(roles::kStopAutoModeByClick);
    for (int key : kAllKeys) addKey(roles::kStopAutoModeByClick, key);
    clearRole(roles::kStopAutoMode);
    // A click or Return that advances the text must not also stop auto mode.
    for (int key : kAllKeys)
        if (key != 1 && key != 13 && key != keys::kWheelDown) addKey(roles::kStopAutoMode, key);
    bind(roles::kStartCommandSkip, {16, 152});
    clearRole(roles::kStopCommandSkip);
    for (int key : kAllKeys) addKey(roles::kStopCommandSkip, key);
    bind(roles::kControlSkip, {17, 140});
    bind(roles::kAvoidOn, {});
    bind(roles::kAvoidOff, {});
}

void CQuorvelKeyConfig::serialize(CSerializer& serializer)
{
    std::map<int32_t, std::set<int32_t>> sets(keySets().begin(), keySets().end());
    serializer.item(kKeySetsTag, sets);
}

void CQuorvelKeyConfig::deserialize(CSerializer& serializer)
{
    std::map<int32_t, std::set<int32_t>> sets;
    if (!serializer.item(kKeySetsTag, sets)) return;
    // Saved data from elsewhere may hold the wheel keys in a set; they stay flags.
    keySets().clear();
    for (const auto& [role, set] : sets) {
        keySets()[role];
        for (int32_t key : set) addKey(role, key);
    }
}

}  // namespace quorvel
