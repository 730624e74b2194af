// CQuorvelKeyConfig: the engine's key configuration with its default roles; its key sets go into saved data.
#pragma once

#include "input/key_config.h"
#include "save/serializer.h"

namespace quorvel {

// The roles the frame update asks.
namespace roles {
constexpr int kAdvance = 0;
constexpr int kOpenRightClick = 1;
constexpr int kLeaveRightClick = 2;
constexpr int kHide = 3;
constexpr int kShow = 4;
constexpr int kOpenBacklog = 5;
constexpr int kCloseBacklog = 6;
constexpr int kBacklogBack = 7;
constexpr int kBacklogForward = 8;
constexpr int kStartAutoMode = 9;
constexpr int kStopAutoModeByClick = 10;
constexpr int kStopAutoMode = 11;
constexpr int kStartCommandSkip = 12;
constexpr int kStopCommandSkip = 13;
constexpr int kControlSkip = 14;
constexpr int kAvoidOn = 15;
constexpr int kAvoidOff = 16;
}  // namespace roles

class CQuorvelKeyConfig : public CKeyConfig, public ISerializable {
public:
    // Every role with its default keys.
    CQuorvelKeyConfig();

    // Only the key sets are kept; the wheel flags come back as the defaults.
    void serialize(CSerializer& serializer) override;
    void deserialize(CSerializer& serializer) override;
};

}  // namespace quorvel
