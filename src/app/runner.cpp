// The script runner: blocks back to back until a wait, the wait checks, calls
// and returns, macros, event blocks and the status machine.
#include <string>

#include "app/quorvel.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

namespace {

bool IsGeneratedName(const std::string& name) { return !name.empty() && name[0] == '\x0b'; }

bool HasDollarValue(const CScriptBlock& block)
{
    for (const auto& [key, value] : block.params)
        if (!value.empty() && value[0] == '$') return true;
    return false;
}

}  // namespace

// ---- running blocks ------------------------------------------------------------

void CQuorvel::RunScript()
{
    for (;;) {
        switch (m_caret.m_status) {
        case CCaret::STATUS_ENDED:
            return;

        case CCaret::STATUS_RUNNING: {
            // The glyph of a wait goes once the script moves on.
            if (m_messages.glyph.object) RemoveClickWaitGlyph();
            if (!m_caret.m_inserted.empty()) {
                CScriptBlock block = std::move(m_caret.m_inserted.front());
                m_caret.m_inserted.pop_front();
                ExecuteBlock(block, false, block.line);
                break;
            }
            if (!m_runningScript || m_runningFile != m_caret.m_file) {
                m_runningScript = FindScript(m_caret.m_file);
                m_runningFile = m_caret.m_file;
            }
            // Held here so that a handler that discards the loaded scripts
            // cannot take the block away while it runs.
            std::shared_ptr<const CScript> script = m_runningScript;
            const int32_t index = m_caret.m_index;
            if (script && index >= 0 && static_cast<size_t>(index) < script->blocks.size()) {
                const CScriptBlock& block = script->blocks[static_cast<size_t>(index)];
                if (m_readTracking && block.name != "alreadyread") TrackRead(m_caret.m_file, index);
                m_caret.m_index = index + 1;
                ExecuteBlockWith(block, false, block.line, script->handlers[static_cast<size_t>(index)]);
                break;
            }
            if (Return()) {
                EndGame();
                return;
            }
            break;
        }

        case CCaret::STATUS_CLICK_WAIT:
        case CCaret::STATUS_STOPPED:
        case CCaret::STATUS_WAIT:
            if (!CheckWait()) return;
            break;

        case CCaret::STATUS_CUTTABLE_WAIT:
            if (RoleTriggered(roles::kAdvance) || IsSkipActive()) {
                FinishTransition();
                RestoreStatus();
                m_variables->setInt("s.clickskip", 1);
            }
            return;

        case CCaret::STATUS_HIDDEN:
            if (RoleTriggered(roles::kShow)) RestoreStatus();
            return;

        case CCaret::STATUS_BACKLOG:
            // Scrolling with roles 7 and 8 comes with the backlog.
            if (RoleTriggered(roles::kCloseBacklog)) RestoreStatus();
            return;

        case CCaret::STATUS_HTTP:
            // A finished request restores the status from the HTTP client.
            if (m_variables->getInt("s.http.cancel") != 0) RestoreStatus();
            return;

        default:
            // 7 ends with its video, 9 with its dialog; 10 to 13 only when a
            // script or a load says so.
            return;
        }
    }
}

void CQuorvel::EndGame()
{
    m_caret.m_previousStatus = m_caret.m_status;
    m_caret.m_status = CCaret::STATUS_ENDED;
    m_saveData->WriteEndData();
}

void CQuorvel::TrackRead(const std::string& file, int32_t index)
{
    if (!m_readIndices || m_readFile != file) {
        m_readIndices = &m_readTable[file];
        m_readFile = file;
    }
    if (m_readIndices->insert(index).second) {
        if (!m_modes.UnreadSkip() && m_modes.CommandSkip()) m_modes.SetCommandSkip(false, false);
        if (m_alreadyRead) {
            m_alreadyRead = false;
            m_variables->setInt("s.status.alreadyread", 0);
        }
    } else if (!m_alreadyRead) {
        m_alreadyRead = true;
        m_variables->setInt("s.status.alreadyread", 1);
    }
}

void CQuorvel::ExecuteBlock(const CScriptBlock& block, bool replaying, int32_t line)
{
    ExecuteBlockWith(block, replaying, line, nullptr);
}

void CQuorvel::ExecuteBlockWith(const CScriptBlock& original, bool replaying, int32_t line, TagHandler handler)
{
    const CScriptBlock* block = &original;
    // A tag handler may run further blocks (tag, macros), so each level has
    // its own copy.
    struct Depth {
        size_t& depth;
        explicit Depth(size_t& d) : depth(++d) {}
        ~Depth() { --depth; }
    } depth(m_executeDepth);
    if (HasDollarValue(original)) {
        if (m_substituted.size() < m_executeDepth) m_substituted.resize(m_executeDepth);
        CScriptBlock& copy = m_substituted[m_executeDepth - 1];
        copy = original;
        for (auto& [key, value] : copy.params)
            if (!value.empty() && value[0] == '$') value = m_variables->evaluateParameter(value);
        block = &copy;
    }

    if (m_debugMode != 0 && m_debugLevel >= 3 && !replaying && !IsGeneratedName(original.name)) {
        std::string params;
        for (const auto& [key, value] : original.params) {
            params += " " + key + "=\"" + value + "\"";
            if (!value.empty() && value[0] == '$') params += "(" + block->Get(key) + ")";
        }
        if (line > 0)
            Log(3, "%s(%d): [%s%s]", m_caret.m_file.c_str(), line, original.name.c_str(), params.c_str());
        else if (line == 0)
            Log(3, "[%s%s]", original.name.c_str(), params.c_str());
        else
            Log(3, "%s(%lld): [%s%s]", original.file.c_str(), -static_cast<long long>(line), original.name.c_str(),
                params.c_str());
    }

    if (!replaying && line >= 0 && m_lua->TagFilter(*block)) return;

    if (!handler) handler = m_tags.Find(block->name);
    if (handler) {
        handler(*this, *block, replaying);
        return;
    }
    if (CallMacro(*block)) TagError(1, *block, "未知のタグ、または未定義のマクロです。");
}

bool CQuorvel::CallMacro(const CScriptBlock& block)
{
    // The latest macro file wins, so a game can override a macro of an
    // earlier file.
    const std::vector<std::string> files(m_macroFiles.rbegin(), m_macroFiles.rend());
    for (const std::string& file : files) {
        std::string resolved;
        if (LoadScript(file, &resolved)) continue;
        std::shared_ptr<const CScript> script = FindScript(resolved);
        if (!script || !script->labels.count(block.name)) continue;
        const CScriptBlock::Params arguments = block.params;
        if (Call(resolved, block.name)) continue;
        CQuorvelVariables* local = m_variables->topLocalTable();
        for (const auto& [key, value] : arguments) local->setString(key, value);
        return false;
    }
    return true;
}

// ---- positions -------------------------------------------------------------------

bool CQuorvel::Jump(const std::string& file, const std::string& label)
{
    const std::string name = file.empty() ? m_caret.m_file : file;
    std::string resolved;
    if (name.empty() || LoadScript(name, &resolved)) return true;
    std::shared_ptr<const CScript> script = FindScript(resolved);
    if (!script) return true;
    int32_t index = 0;
    if (!label.empty()) {
        auto it = script->labels.find(label);
        if (it == script->labels.end()) return true;
        index = it->second;
    }
    const int32_t previous = m_caret.m_status;
    m_caret = CCaret(resolved, index);
    m_caret.m_previousStatus = previous;
    return false;
}

bool CQuorvel::Call(const std::string& file, const std::string& label)
{
    m_callStack.push_back(m_caret);
    if (Jump(file, label)) {
        m_callStack.pop_back();
        return true;
    }
    m_callStack.back().m_pushedScope = true;
    m_variables->pushLocalTable();
    if (m_rightClick.inside) ++m_rightClick.calls;
    return false;
}

bool CQuorvel::Return()
{
    if (m_callStack.empty()) return true;
    const bool pushedScope = m_callStack.back().m_pushedScope;
    m_caret = std::move(m_callStack.back());
    m_caret.m_pushedScope = true;
    m_callStack.pop_back();
    if (pushedScope) m_variables->popLocalTable();
    // A handler called from a click wait or a stop comes back to it: the
    // glyph it took away shows again.
    if (m_caret.m_status == CCaret::STATUS_CLICK_WAIT || m_caret.m_status == CCaret::STATUS_STOPPED)
        ShowClickWaitGlyph();
    if (m_rightClick.inside) {
        if (m_rightClick.calls > 0) {
            --m_rightClick.calls;
        } else {
            m_rightClick.inside = false;
            m_saveData->WriteClickWaitData(false);
        }
    }
    return false;
}

void CQuorvel::RefreshSavedBlocks()
{
    auto refresh = [this](CCaret& caret) {
        std::shared_ptr<const CScript> script = FindScript(caret.m_file);
        if (script && caret.m_index >= 0 && static_cast<size_t>(caret.m_index) < script->blocks.size())
            caret.m_block = script->blocks[static_cast<size_t>(caret.m_index)];
        else
            caret.m_block = CScriptBlock();
    };
    refresh(m_caret);
    for (CCaret& frame : m_callStack) refresh(frame);
}

// ---- events ----------------------------------------------------------------------

bool CQuorvel::RunEventBlock(const CScriptBlock& stored)
{
    if (stored.name.empty()) return true;
    const CScriptBlock tag = stored;  // running may replace the stored handler
    bool moved = false;
    if (tag.Has("file") || tag.Has("label")) {
        const bool call = tag.Has("call") && tag.Get("call") != "0";
        moved = call ? !Call(tag.Get("file"), tag.Get("label")) : !Jump(tag.Get("file"), tag.Get("label"));
    } else if (tag.Has("handler")) {
        // The handler tag runs as a subroutine that comes back to the pushed
        // position, wait and all. It has no local scope of its own.
        m_callStack.push_back(m_caret);
        m_callStack.back().m_pushedScope = false;
        m_caret = CCaret();
        if (m_rightClick.inside) ++m_rightClick.calls;
    }
    if (!moved && tag.Has("handler"))
        m_caret.m_inserted.push_back(CScriptBlock(tag.Get("handler"), tag.params, tag.line));
    return moved;
}

void CQuorvel::RunEvent(EventBlock which) { RunEventBlock(m_eventBlocks[static_cast<size_t>(which)]); }

void CQuorvel::PostLayerEvent(const CScriptBlock& tag, int group, bool penetrate)
{
    if (m_modes.Avoid()) return;
    if (!penetrate) {
        bool& consumed = group == 0 ? m_clickConsumed : m_rolloverConsumed;
        if (group == 0 || group == 1) {
            if (consumed) return;
            consumed = true;
        }
    }
    switch (m_caret.m_status) {
    case CCaret::STATUS_RUNNING:
    case CCaret::STATUS_CLICK_WAIT:
    case CCaret::STATUS_STOPPED:
    case CCaret::STATUS_WAIT:
        RunEventBlock(tag);
        break;
    default:
        m_pendingLayerEvents.push_back(tag);
        break;
    }
}

// ---- status ----------------------------------------------------------------------

void CQuorvel::SetStatus(int32_t status)
{
    if (m_caret.m_status == CCaret::STATUS_FROZEN) return;
    const int32_t from = m_caret.m_status;
    m_caret.m_previousStatus = from;
    m_caret.m_status = status;
    m_touch->UpdateLongPress();
    switch (status) {
    case CCaret::STATUS_RUNNING:
        if (from == CCaret::STATUS_CLICK_WAIT) m_lua->CallHandler(LuaHandler::ClickWaitOut);
        m_caret.ClearDeadline();
        m_caret.ClearWaitFlags();
        break;
    case CCaret::STATUS_CLICK_WAIT:
        m_lua->CallHandler(LuaHandler::ClickWaitIn);
        [[fallthrough]];
    case CCaret::STATUS_STOPPED:
        if (!IsSkipActive()) m_saveData->WriteClickWaitData(true);
        break;
    case CCaret::STATUS_HIDDEN:
        RunEvent(EventBlock::HideIn);
        break;
    case CCaret::STATUS_BACKLOG:
        RunEvent(EventBlock::BacklogIn);
        break;
    case CCaret::STATUS_ENDED:
        m_saveData->WriteEndData();
        break;
    default:
        break;
    }
}

void CQuorvel::RestoreStatus()
{
    const int32_t leaving = m_caret.m_status;
    m_caret.m_status = m_caret.m_previousStatus;
    m_touch->UpdateLongPress();
    std::vector<CScriptBlock> events;
    events.swap(m_pendingLayerEvents);
    for (auto it = events.rbegin(); it != events.rend(); ++it) RunEventBlock(*it);
    if (leaving == CCaret::STATUS_HIDDEN) {
        ShowMessageLayers(true);
        RunEvent(EventBlock::HideOut);
    } else if (leaving == CCaret::STATUS_BACKLOG) {
        RunEvent(EventBlock::BacklogOut);
    }
}

// ---- wait checks -----------------------------------------------------------------

bool CQuorvel::CheckWait()
{
    auto waiting = [this] {
        const int32_t s = m_caret.m_status;
        return s == CCaret::STATUS_CLICK_WAIT || s == CCaret::STATUS_STOPPED || s == CCaret::STATUS_WAIT;
    };
    const int32_t status = m_caret.m_status;

    if (m_debugSkipActive && status == CCaret::STATUS_WAIT) {
        SetStatus(CCaret::STATUS_RUNNING);
        return true;
    }

    if (status != CCaret::STATUS_WAIT) {
        // Key-press handlers: one that does not move the position takes the
        // rest of the frame.
        for (bool repeat : {false, true}) {
            const std::map<int32_t, CScriptBlock> handlers = repeat ? m_pushRepeatHandlers : m_pushHandlers;
            for (const auto& [key, tag] : handlers) {
                if (!(repeat ? m_input->isPush(key) : m_input->isDecide(key))) continue;
                if (!m_usedPushHandlers.emplace(repeat, key).second) continue;
                if (!RunEventBlock(tag)) return false;
                if (!waiting()) return true;
            }
        }
        if (m_screenDirection != m_previousScreenDirection) {
            m_variables->setInt("s.status.screendirection", m_screenDirection);
            m_variables->setInt("s.status.screendirectionprevious", m_previousScreenDirection);
            m_previousScreenDirection = m_screenDirection;
            RunEvent(EventBlock::DirectionChange);
            return true;
        }
        // A player key that opens or leaves something takes the rest of the
        // frame: the same press must not act again on what it opened.
        if (CheckPlayerKeys()) return false;
        if (!waiting()) return true;
    }

    if (status == CCaret::STATUS_CLICK_WAIT) {
        if (RoleTriggered(roles::kAdvance) || IsSkipActive()) {
            if (MessageShowingText()) {
                CompleteMessageText();
                m_variables->setInt("s.clickskip", 1);
            } else {
                const bool flagged = m_caret.HasWaitFlag();
                SetStatus(CCaret::STATUS_RUNNING);
                if (flagged) m_variables->setInt("s.clickskip", 1);
                return true;
            }
        }
        if (m_modes.AutoMode() && !MessageShowingText() && !m_caret.m_hasDeadline)
            m_caret.SetDeadline(platform::now() + static_cast<uint32_t>(m_variables->getInt("s.automodewait")));
    }

    if (m_caret.m_hasDeadline && static_cast<int32_t>(m_frameTime - m_caret.m_deadline) > 0) {
        bool held = false;
        if (m_modes.AutoMode())
            for (const std::string& channel : m_modes.AutoModeSettings().syncSe)
                if (m_sound->EffectChannelPlaying(channel)) held = true;
        if (!held) {
            SetStatus(CCaret::STATUS_RUNNING);
            return true;
        }
    }

    const CCaret& c = m_caret;
    if ((c.m_waitText && !MessageShowingText()) || (c.m_waitTextEffect && !MessageTextEffectsRunning()) ||
        (c.m_waitSound && !m_sound->EffectChannelPlaying(c.m_soundName)) || (c.m_waitVideo && m_video->Finished(c.m_videoLayer))) {
        SetStatus(CCaret::STATUS_RUNNING);
        return true;
    }
    return false;
}

bool CQuorvel::CheckPlayerKeys()
{
    if (m_rightClick.inside) {
        if (RoleTriggered(roles::kLeaveRightClick)) {
            while (m_rightClick.inside && m_rightClick.calls > 0 && !Return()) {
            }
            Jump(m_rightClick.file, "leave");
            return true;
        }
    } else if ((RoleTriggered(roles::kOpenRightClick) || m_requests.rightClick) && m_rightClick.allowed) {
        m_requests.rightClick = false;
        const bool inRoutineFile = m_caret.m_file == m_rightClick.file || m_caret.m_file == m_rightClick.file + ".iet";
        if (!inRoutineFile && !Call(m_rightClick.file, "")) {
            m_rightClick.inside = true;
            m_rightClick.calls = 0;
            return true;
        }
    }
    m_requests.rightClick = false;

    if (m_modes.HideAllowed() && (RoleTriggered(roles::kHide) || m_requests.hide)) {
        m_requests.hide = false;
        ShowMessageLayers(false);
        SetStatus(CCaret::STATUS_HIDDEN);
        return true;
    }
    m_requests.hide = false;
    if (m_modes.BacklogAllowed() && (RoleTriggered(roles::kOpenBacklog) || m_requests.backlog)) {
        m_requests.backlog = false;
        SetStatus(CCaret::STATUS_BACKLOG);
        return true;
    }
    m_requests.backlog = false;

    if (RoleTriggered(roles::kStartAutoMode)) m_modes.SetAutoMode(true, false);
    if (RoleTriggered(roles::kStartCommandSkip)) m_modes.SetCommandSkip(true, false);

    if (m_debugMode != 0 && m_input->isDecide(116)) DebugReload();
    return false;
}

}  // namespace quorvel
