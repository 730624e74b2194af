// The script position's save record.
#include "app/caret.h"

namespace quorvel {

namespace {
constexpr uint32_t kStatusTag = 1;
constexpr uint32_t kPreviousStatusTag = 2;
constexpr uint32_t kFileTag = 3;
constexpr uint32_t kIndexTag = 4;
constexpr uint32_t kInsertedTag = 5;
constexpr uint32_t kPushedScopeTag = 6;
constexpr uint32_t kBlockTag = 8;
}  // namespace

void CCaret::ClearWaitFlags()
{
    m_waitTime = m_waitText = m_waitTextEffect = m_waitSound = m_waitVideo = false;
    m_soundName.clear();
    m_soundChannel = 0;
    m_videoLayer.clear();
}

void CCaret::serialize(CSerializer& serializer)
{
    int32_t status = m_status;
    int32_t previous = m_previousStatus;
    if (HasWaitFlag()) {
        // What the wait was for does not survive a load; the game goes on.
        status = STATUS_RUNNING;
        previous = m_status;
    } else if (status > STATUS_WAIT) {
        // Hidden windows, the backlog, videos, requests and dialogs belong to
        // the session that saved; the position comes back in the state before.
        status = m_previousStatus;
    }
    serializer.item(kStatusTag, status);
    serializer.item(kPreviousStatusTag, previous);
    serializer.item(kFileTag, m_file);
    serializer.item(kIndexTag, m_index);
    serializer.item(kInsertedTag, m_inserted);
    serializer.item(kPushedScopeTag, m_pushedScope);
    serializer.item(kBlockTag, m_block);
}

void CCaret::deserialize(CSerializer& serializer)
{
    serializer.item(kStatusTag, m_status);
    serializer.item(kPreviousStatusTag, m_previousStatus);
    serializer.item(kFileTag, m_file);
    serializer.item(kIndexTag, m_index);
    serializer.item(kInsertedTag, m_inserted);
    serializer.item(kPushedScopeTag, m_pushedScope);
    serializer.item(kBlockTag, m_block);
}

}  // namespace quorvel
