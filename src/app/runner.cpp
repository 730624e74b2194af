// The script runner: blocks back to back until a wait, the wait checks, calls
// and returns, macros, event blocks and the status machine.
#include <string>

#include "app/runner.h"

#include "app/quorvel.h"
#include "app/save_data.h"
#include "app/message_layers.h"
#include "lua/tags.h"
#include "sound/sound_system.h"
#include "text/tags_backlog.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

namespace {

// True only for a non-empty name whose first byte is 0x0B; ExecuteBlockWith leaves such blocks out
// of its level-3 trace.
bool IsGeneratedName(const std::string& name) { return !name.empty() && name[0] == '\x0b'; }

// Any parameter value starting with '$' makes ExecuteBlockWith evaluate the block into a per-depth
// copy; a block without one runs from the original with no copy.
bool HasDollarValue(const CScriptBlock& block)
{
    for (const auto& [key, value] : block.params)
        if (!value.empty() && value[0] == '$') return true;
    return false;
}

}  // namespace

// Only a reference is kept, so the engine must outlive the runner; CQuorvel makes it as one of its
// members.
CRunner::CRunner(CQuorvel& engine) : m_engine(engine) {}

// ---- the frame -----------------------------------------------------------------

void CRunner::BeginFrame()
{
    // Clearing these lets each role trigger at most once per frame through RoleTriggered, and each
    // key handler fire at most once per frame in CheckWait.
    m_usedRoles.clear();
    m_usedPushHandlers.clear();
}

// Click and rollover consumption last until this call, so one click and one rollover event can be
// taken again by the next dispatch.
void CRunner::EndLayerEvents()
{
    m_clickConsumed = false;
    m_rolloverConsumed = false;
}

bool CRunner::RoleTriggered(int role)
{
    // A role counts only the first time it is asked for in a frame: if CheckPlayerKeys takes
    // kHide, a later query for kHide in the same frame returns false even while the input still
    // reports it.
    if (m_usedRoles.count(role) || !m_engine.Input().isRoleTriggered(role)) return false;
    m_usedRoles.insert(role);
    return true;
}

// ---- running blocks ------------------------------------------------------------

void CRunner::Run()
{
    // During a debug skip: the last wait check kept its wait.
    bool held = false;
    // Counts the blocks run in this call, not in the frame, against kMaxBlocksPerFrame.
    size_t blocks = 0;
    // The status is read again on every pass because any block or wait check may change it; a case
    // returns to end the frame or breaks to go round again.
    for (;;) {
        const int32_t status = m_caret.m_status;
        // Resuming clears held, so it only marks holds that follow each other without a block in
        // between.
        if (status == CCaret::STATUS_RUNNING) held = false;
        switch (status) {
        case CCaret::STATUS_ENDED:
            return;

        case CCaret::STATUS_RUNNING: {
            // The caret is left where it is, so the next Update carries on from the same block.
            if (++blocks > kMaxBlocksPerFrame) {
                ReportRunaway();
                return;
            }
            // The glyph of a wait goes once the script moves on.
            if (m_engine.MessageLayers().GlyphShown()) m_engine.MessageLayers().RemoveClickWaitGlyph();
            // Blocks queued by event handlers run before the script's next block, oldest first,
            // with no precompiled handler, so the tag is looked up by name.
            if (!m_caret.m_inserted.empty()) {
                CScriptBlock block = std::move(m_caret.m_inserted.front());
                m_caret.m_inserted.pop_front();
                ExecuteBlock(block, false, block.line);
                break;
            }
            // The script is looked up again only when the caret's file differs from the cached one
            // or ReloadScripts dropped the cache.
            if (!m_runningScript || m_runningFile != m_caret.m_file) {
                m_runningScript = m_engine.Scripts().Find(m_caret.m_file);
                m_runningFile = m_caret.m_file;
            }
            // Held here so that a handler that discards the loaded scripts
            // cannot take the block away while it runs.
            std::shared_ptr<const CScript> script = m_runningScript;
            const int32_t index = m_caret.m_index;
            if (script && index >= 0 && static_cast<size_t>(index) < script->blocks.size()) {
                const CScriptBlock& block = script->blocks[static_cast<size_t>(index)];
                // The alreadyread tag itself is never marked.
                if (m_engine.Scripts().ReadTracking() && block.name != "alreadyread") TrackRead(m_caret.m_file, index);
                // The index moves on before the block runs, so a jump or call made by the handler
                // is not overwritten afterwards, and a call saves a caret that resumes at the
                // following block.
                m_caret.m_index = index + 1;
                ExecuteBlockWith(block, false, block.line, script->handlers[static_cast<size_t>(index)]);
                break;
            }
            // Past the last block, or in a file that is not loaded, Return goes back to the
            // caller; only with an empty call stack does it return true and the game ends.
            if (Return()) {
                EndGame();
                return;
            }
            break;
        }

        case CCaret::STATUS_CLICK_WAIT:
        case CCaret::STATUS_STOPPED:
        case CCaret::STATUS_WAIT:
            if (DebugSkipActive()) {
                // The skip target is compared with the caret index alone; reaching it, or a stop,
                // ends the skip for this frame.
                if (m_caret.m_index >= m_debugSkipTarget || m_caret.m_status == CCaret::STATUS_STOPPED) {
                    m_debugSkipReached = true;
                    return;
                }
                // The skip goes on within the frame; a wait that holds twice
                // in a row at the same place (a handler that keeps it) ends
                // the frame instead of spinning.
                const std::pair<std::string, int32_t> place{m_caret.m_file, m_caret.m_index};
                // True from CheckWait means the runner is running again or has moved, so the loop
                // goes round.
                if (CheckWait()) break;
                // Example: the first failed check sets held; a second failed check with the same
                // status, file and index ends the frame.
                if (m_caret.m_status == status && place == std::pair{m_caret.m_file, m_caret.m_index} && held) return;
                held = true;
                break;
            }
            if (!CheckWait()) return;
            break;

        case CCaret::STATUS_CUTTABLE_WAIT:
            // Either way the frame ends here; an advance or an active skip also finishes the
            // transition and returns to the status before it.
            if (RoleTriggered(roles::kAdvance) || m_engine.IsSkipActive()) {
                m_engine.FinishTransition();
                RestoreStatus();
                m_engine.Variables().setInt("s.clickskip", 1);
            }
            return;

        case CCaret::STATUS_HIDDEN:
            // Only the show role leaves; RestoreStatus then shows the message layers again and
            // runs the HideOut event.
            if (RoleTriggered(roles::kShow)) RestoreStatus();
            return;

        case CCaret::STATUS_BACKLOG:
            // Closing wins over stepping; stepping forward past the newest
            // page closes the view too.
            if (RoleTriggered(roles::kCloseBacklog)) {
                RestoreStatus();
                return;
            }
            // Both step roles are queried every frame; a true result from StepBacklogPageView
            // closes the view.
            if (StepBacklogPageView(m_engine, RoleTriggered(roles::kBacklogBack),
                                    RoleTriggered(roles::kBacklogForward)))
                RestoreStatus();
            return;

        case CCaret::STATUS_HTTP:
            // A finished request restores the status from the HTTP client.
            if (m_engine.Variables().getInt("s.http.cancel") != 0) RestoreStatus();
            return;

        default:
            // 7 ends with its video, 9 with its dialog; 10 to 13 only when a
            // script or a load says so.
            return;
        }
    }
}

void CRunner::ReportRunaway()
{
    // A place already reported is not reported again, so a loop without a wait logs once instead
    // of every frame.
    if (!m_runawayPlaces.emplace(m_caret.m_file, m_caret.m_index).second) return;
    const std::shared_ptr<const CScript> script = m_engine.Scripts().Find(m_caret.m_file);
    const bool inFile = script && m_caret.m_index >= 0 && static_cast<size_t>(m_caret.m_index) < script->blocks.size();
    const int32_t line = inFile ? script->blocks[static_cast<size_t>(m_caret.m_index)].line : 0;
    m_engine.Log(1, "%s(%d): 待ちのないまま %zu 個のブロックを実行しました。ループに待ちがないかもしれません。続きは次のフレームで実行します。",
                 m_caret.m_file.c_str(), line, kMaxBlocksPerFrame);
}

void CRunner::EndGame()
{
    // The status before the end is kept; ENDED makes every later Run return at once.
    m_caret.m_previousStatus = m_caret.m_status;
    m_caret.m_status = CCaret::STATUS_ENDED;
    m_engine.SaveData().WriteEndData();
}

void CRunner::TrackRead(const std::string& file, int32_t index)
{
    // A true result from MarkRead is treated as reaching an unread block.
    if (m_engine.Scripts().MarkRead(file, index)) {
        CPlayerModes& modes = m_engine.Modes();
        // Command skip stops at unread text unless unread skip is on.
        if (!modes.UnreadSkip() && modes.CommandSkip()) modes.SetCommandSkip(false, false);
        // s.status.alreadyread is written only when the state flips, so a run of read blocks
        // writes it once.
        if (m_alreadyRead) {
            m_alreadyRead = false;
            m_engine.Variables().setInt("s.status.alreadyread", 0);
        }
    } else if (!m_alreadyRead) {
        m_alreadyRead = true;
        m_engine.Variables().setInt("s.status.alreadyread", 1);
    }
}

void CRunner::ExecuteBlock(const CScriptBlock& block, bool replaying, int32_t line)
{
    // With no handler given, ExecuteBlockWith looks the tag up by name.
    ExecuteBlockWith(block, replaying, line, nullptr);
}

void CRunner::ExecuteBlockWith(const CScriptBlock& original, bool replaying, int32_t line, TagHandler handler)
{
    // Points at the original until a '$' value makes it point at the evaluated copy.
    const CScriptBlock* block = &original;
    // A tag handler may run further blocks (tag, macros), so each level has
    // its own copy.
    struct Depth {
        size_t& depth;
        // The depth goes up on entry and back down on every return path through the destructor.
        explicit Depth(size_t& d) : depth(++d) {}
        ~Depth() { --depth; }
    } depth(m_executeDepth);
    // A tag that runs itself (tag data that expands to itself) is refused
    // once the nesting is deeper than any script needs.
    // The error names the script line where the nesting began.
    if (m_executeDepth == 1) m_outerLine = line;
    if (m_executeDepth > kMaxTagDepth) {
        // The error is shown with the line of the outermost block, not the line of the nested one.
        CScriptBlock shown = original;
        shown.line = m_outerLine;
        m_engine.TagError(1, shown, "タグの入れ子が深すぎます。");
        return;
    }
    if (HasDollarValue(original)) {
        // Each nesting depth has its own slot, grown to the current depth and never shrunk.
        if (m_substituted.size() < m_executeDepth) m_substituted.resize(m_executeDepth);
        CScriptBlock& copy = m_substituted[m_executeDepth - 1];
        copy = original;
        for (auto& [key, value] : copy.params) {
            if (value.empty() || value[0] != '$') continue;
            bool failed = false;
            // The source text is kept so the error can quote it; on failure the value still takes
            // whatever evaluateParameter returned and the block still runs.
            const std::string expression = value;
            value = m_engine.Variables().evaluateParameter(expression, &failed);
            if (failed) m_engine.TagError(1, original, "式を計算できません: " + expression);
        }
        block = &copy;
    }

    // Each parameter is shown as written and, for '$' values, followed by its evaluated value in
    // parentheses.
    if (m_engine.DebugMode() != 0 && m_engine.DebugLevel() >= 3 && !replaying && !IsGeneratedName(original.name)) {
        std::string params;
        for (const auto& [key, value] : original.params) {
            params += " " + key + "=\"" + value + "\"";
            if (!value.empty() && value[0] == '$') params += "(" + block->Get(key) + ")";
        }
        // A positive line is in the caret's file, zero has no line, and a negative line belongs to
        // the block's own file: -12 prints as file(12).
        if (line > 0)
            m_engine.Log(3, "%s(%d): [%s%s]", m_caret.m_file.c_str(), line, original.name.c_str(), params.c_str());
        else if (line == 0)
            m_engine.Log(3, "[%s%s]", original.name.c_str(), params.c_str());
        else
            m_engine.Log(3, "%s(%lld): [%s%s]", original.file.c_str(), -static_cast<long long>(line), original.name.c_str(),
                params.c_str());
    }

    // The Lua filter sees the evaluated block and is skipped on replays and negative lines; true
    // drops the block.
    if (!replaying && line >= 0 && m_engine.Lua().TagFilter(*block)) return;

    if (!handler) handler = m_engine.Tags().Find(block->name);
    if (handler) {
        handler(m_engine, *block, replaying);
        return;
    }
    // A name with no handler is treated as a macro, which needs a call level: at kMaxCallDepth it
    // is refused with its own error.
    if (CallTooDeep(*block)) return;
    // True from CallMacro means no macro file could take the call.
    if (CallMacro(*block)) m_engine.TagError(1, *block, "未知のタグ、または未定義のマクロです。");
}

bool CRunner::CallMacro(const CScriptBlock& block)
{
    // The latest macro file wins, so a game can override a macro of an
    // earlier file.
    const std::vector<std::string>& macroFiles = m_engine.Scripts().MacroFiles();
    // Walks a reversed copy of the macro file list.
    const std::vector<std::string> files(macroFiles.rbegin(), macroFiles.rend());
    for (const std::string& file : files) {
        std::string resolved;
        // Load returns true on failure; a file that does not load, or has no label of the tag's
        // name, is skipped.
        if (m_engine.Scripts().Load(file, &resolved)) continue;
        std::shared_ptr<const CScript> script = m_engine.Scripts().Find(resolved);
        if (!script || !script->labels.count(block.name)) continue;
        const CScriptBlock::Params arguments = block.params;
        // A call that fails tries the next earlier file.
        if (Call(resolved, block.name)) continue;
        // The local table is the one Call just pushed: [greet who="A"] runs label greet with the
        // local who set to "A".
        CQuorvelVariables* local = m_engine.Variables().topLocalTable();
        for (const auto& [key, value] : arguments) local->setString(key, value);
        return false;
    }
    return true;
}

// ---- positions -------------------------------------------------------------------

void CRunner::ResetPosition(const std::string& file)
{
    // A new caret starts at block 0 of the file, and every local table is popped, so no state of
    // the old position survives.
    m_caret = CCaret(file);
    m_callStack.clear();
    m_inJumpedHandler = false;
    while (m_engine.Variables().topLocalTable()) m_engine.Variables().popLocalTable();
    m_pendingLayerEvents.clear();
    m_rightClick = CRightClick();
    m_requests = CRequests();
    SetDebugSkipTarget(0);
}

void CRunner::ResetHandlers()
{
    m_pushHandlers.clear();
    m_pushRepeatHandlers.clear();
    // An empty block has no name, and RunEventBlock does nothing for a block without a name.
    for (CScriptBlock& block : m_eventBlocks) block = CScriptBlock();
}

bool CRunner::Jump(const std::string& file, const std::string& label)
{
    // An empty file means the caret's file; true is returned, with the caret unchanged, when there
    // is no file, it does not load, or the label is missing.
    const std::string name = file.empty() ? m_caret.m_file : file;
    std::string resolved;
    if (name.empty() || m_engine.Scripts().Load(name, &resolved)) return true;
    std::shared_ptr<const CScript> script = m_engine.Scripts().Find(resolved);
    if (!script) return true;
    int32_t index = 0;
    if (!label.empty()) {
        auto it = script->labels.find(label);
        if (it == script->labels.end()) return true;
        index = it->second;
    }
    const int32_t previous = m_caret.m_status;
    // A new caret drops the waits and inserted blocks of the old one, but remembers its status as
    // the previous one.
    m_caret = CCaret(resolved, index);
    m_caret.m_previousStatus = previous;
    return false;
}

bool CRunner::CallTooDeep(const CScriptBlock& block)
{
    if (m_callStack.size() < kMaxCallDepth) return false;
    m_engine.TagError(1, block, "呼び出しの入れ子が深すぎます。");
    return true;
}

bool CRunner::Call(const std::string& file, const std::string& label)
{
    // The current caret is pushed first, so Return resumes after the calling block; a failed jump
    // pops it again and leaves the stack as it was.
    if (m_callStack.size() >= kMaxCallDepth) return true;
    m_callStack.push_back(m_caret);
    if (Jump(file, label)) {
        m_callStack.pop_back();
        return true;
    }
    m_callStack.back().m_pushedScope = true;
    m_engine.Variables().pushLocalTable();
    // Inside the right-click routine, nested calls are counted so that leaving it knows how many
    // returns to make.
    if (m_rightClick.inside) ++m_rightClick.calls;
    return false;
}

bool CRunner::Return()
{
    // Only an empty stack returns true; Run then ends the game.
    if (m_callStack.empty()) return true;
    const bool pushedScope = m_callStack.back().m_pushedScope;
    // The caret comes back with its status, so a call made from a wait returns to that wait.
    m_caret = std::move(m_callStack.back());
    m_caret.m_pushedScope = true;
    m_callStack.pop_back();
    // Frames pushed for a handler tag opened no local table and pop none.
    if (pushedScope) m_engine.Variables().popLocalTable();
    // A handler called from a click wait or a stop comes back to it: the
    // glyph it took away shows again.
    if (m_caret.m_status == CCaret::STATUS_CLICK_WAIT || m_caret.m_status == CCaret::STATUS_STOPPED)
        m_engine.MessageLayers().ShowClickWaitGlyph();
    // A return from a nested call inside the right-click routine only lowers the count; the return
    // from the routine itself leaves it and writes the click-wait data.
    if (m_rightClick.inside) {
        if (m_rightClick.calls > 0) {
            --m_rightClick.calls;
        } else {
            m_rightClick.inside = false;
            m_engine.SaveData().WriteClickWaitData(false);
        }
    }
    return false;
}

void CRunner::RefreshSavedBlocks()
{
    // Each caret gets a copy of the block at its index, or an empty block when the index is
    // outside its file.
    auto refresh = [this](CCaret& caret) {
        std::shared_ptr<const CScript> script = m_engine.Scripts().Find(caret.m_file);
        if (script && caret.m_index >= 0 && static_cast<size_t>(caret.m_index) < script->blocks.size())
            caret.m_block = script->blocks[static_cast<size_t>(caret.m_index)];
        else
            caret.m_block = CScriptBlock();
    };
    refresh(m_caret);
    for (CCaret& frame : m_callStack) refresh(frame);
}

const CScriptBlock* CRunner::PeekNextBlock() const
{
    // Uses the order Run uses: inserted blocks first, then the script block at the caret; nullptr
    // past the end.
    if (!m_caret.m_inserted.empty()) return &m_caret.m_inserted.front();
    std::shared_ptr<const CScript> script = m_engine.Scripts().Find(m_caret.m_file);
    if (!script || m_caret.m_index < 0 || static_cast<size_t>(m_caret.m_index) >= script->blocks.size())
        return nullptr;
    return &script->blocks[static_cast<size_t>(m_caret.m_index)];
}

void CRunner::ReloadScripts()
{
    CScriptTable& scripts = m_engine.Scripts();
    scripts.Discard();
    // Dropping the cached script makes Run look it up again; a block already running keeps its
    // script through Run's own pointer.
    m_runningScript.reset();
    m_runningFile.clear();
    scripts.LoadMacroFiles();
    if (!m_caret.m_file.empty()) scripts.Load(m_caret.m_file);
}

// ---- events ----------------------------------------------------------------------

bool CRunner::RunEventBlock(const CScriptBlock& stored)
{
    // A block with no name runs nothing and still reports true.
    if (stored.name.empty()) return true;
    const CScriptBlock tag = stored;  // running may replace the stored handler
    bool moved = false;
    if (tag.Has("file") || tag.Has("label")) {
        // Any call value other than "0" calls instead of jumping.
        const bool call = tag.Has("call") && tag.Get("call") != "0";
        moved = call ? !Call(tag.Get("file"), tag.Get("label")) : !Jump(tag.Get("file"), tag.Get("label"));
        // Only a jump, not a call, marks the runner as being in a jumped handler; SetStatus clears
        // the mark on any status but running.
        m_inJumpedHandler = moved && !call;
    } else if (tag.Has("handler")) {
        // The handler tag runs as a subroutine that comes back to the pushed
        // position, wait and all. It has no local scope of its own.
        m_callStack.push_back(m_caret);
        m_callStack.back().m_pushedScope = false;
        // The pushed frame keeps the old caret, wait included, for Return to restore.
        m_caret = CCaret();
        if (m_rightClick.inside) ++m_rightClick.calls;
    }
    // A handler named on the tag runs as an inserted block with all the tag's parameters; when
    // file or label also fails, it runs in place of the missing target and no error is given.
    if (!moved && tag.Has("handler"))
        m_caret.m_inserted.push_back(CScriptBlock(tag.Get("handler"), tag.params, tag.line));
    else if (!moved && (tag.Has("file") || tag.Has("label")))
        // Without a handler to fall back on, a misspelt target would do nothing at all.
        m_engine.TagError(1, tag, "指定された場所は見つかりません。");
    return moved;
}

void CRunner::RunEvent(EventBlock which) { RunEventBlock(m_eventBlocks[static_cast<size_t>(which)]); }

void CRunner::PostLayerEvent(const CScriptBlock& tag, int group, bool penetrate)
{
    // In avoid mode every layer event is dropped.
    if (m_engine.Modes().Avoid()) return;
    if (!penetrate) {
        // Without penetrate, one group 0 (click) and one group 1 (rollover) event is taken per
        // dispatch until EndLayerEvents; other groups are never limited.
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
        // Events posted during other statuses wait for RestoreStatus, which runs them newest
        // first.
        m_pendingLayerEvents.push_back(tag);
        break;
    }
}

// ---- status ----------------------------------------------------------------------

void CRunner::SetStatus(int32_t status)
{
    // A frozen runner ignores every status change.
    if (m_caret.m_status == CCaret::STATUS_FROZEN) return;
    const int32_t from = m_caret.m_status;
    m_caret.m_previousStatus = from;
    m_caret.m_status = status;
    m_engine.Touch().UpdateLongPress();
    // Any status but running ends the jumped-handler state.
    if (status != CCaret::STATUS_RUNNING) m_inJumpedHandler = false;
    switch (status) {
    case CCaret::STATUS_RUNNING:
        if (from == CCaret::STATUS_CLICK_WAIT) m_engine.Lua().CallHandler(LuaHandler::ClickWaitOut);
        // Leaving a wait for running clears its deadline and wait flags, so the next wait starts
        // clean.
        m_caret.ClearDeadline();
        m_caret.ClearWaitFlags();
        break;
    case CCaret::STATUS_CLICK_WAIT:
        m_engine.Lua().CallHandler(LuaHandler::ClickWaitIn);
        // A click wait also calls ClickWaitIn, then saves click-wait data like a stop, unless a
        // skip is active.
        [[fallthrough]];
    case CCaret::STATUS_STOPPED:
        if (!m_engine.IsSkipActive()) m_engine.SaveData().WriteClickWaitData(true);
        break;
    case CCaret::STATUS_HIDDEN:
        RunEvent(EventBlock::HideIn);
        break;
    case CCaret::STATUS_BACKLOG:
        RunEvent(EventBlock::BacklogIn);
        break;
    case CCaret::STATUS_ENDED:
        m_engine.SaveData().WriteEndData();
        break;
    default:
        break;
    }
}

void CRunner::RestoreStatus()
{
    const int32_t leaving = m_caret.m_status;
    // The previous status is not updated, so the status left cannot be restored again from here.
    m_caret.m_status = m_caret.m_previousStatus;
    m_engine.Touch().UpdateLongPress();
    std::vector<CScriptBlock> events;
    events.swap(m_pendingLayerEvents);
    // Pending layer events run before the HideOut and BacklogOut events.
    for (auto it = events.rbegin(); it != events.rend(); ++it) RunEventBlock(*it);
    if (leaving == CCaret::STATUS_HIDDEN) {
        m_engine.MessageLayers().ShowAll(true);
        RunEvent(EventBlock::HideOut);
    } else if (leaving == CCaret::STATUS_BACKLOG) {
        CloseBacklogPageView(m_engine);
        RunEvent(EventBlock::BacklogOut);
    }
}

// ---- wait checks -----------------------------------------------------------------

bool CRunner::CheckWait()
{
    auto waiting = [this] {
        const int32_t s = m_caret.m_status;
        return s == CCaret::STATUS_CLICK_WAIT || s == CCaret::STATUS_STOPPED || s == CCaret::STATUS_WAIT;
    };
    const int32_t status = m_caret.m_status;

    // A debug skip releases timed waits at once.
    if (DebugSkipActive() && status == CCaret::STATUS_WAIT) {
        SetStatus(CCaret::STATUS_RUNNING);
        return true;
    }

    if (status != CCaret::STATUS_WAIT) {
        // Key-press handlers: one that does not move the position takes the
        // rest of the frame.
        for (bool repeat : {false, true}) {
            // A copy of each map is walked; decide handlers fire on isDecide, repeat handlers on
            // isPush.
            const std::map<int32_t, CScriptBlock> handlers = repeat ? m_pushRepeatHandlers : m_pushHandlers;
            for (const auto& [key, tag] : handlers) {
                if (!(repeat ? m_engine.Input().isPush(key) : m_engine.Input().isDecide(key))) continue;
                // Each handler fires at most once per frame.
                if (!m_usedPushHandlers.emplace(repeat, key).second) continue;
                if (!RunEventBlock(tag)) return false;
                // A handler that moved the position out of every wait sends Run round again.
                if (!waiting()) return true;
            }
        }
        // A direction change takes the rest of this check and runs its event with both directions
        // in the variables.
        if (m_screenDirection != m_previousScreenDirection) {
            m_engine.Variables().setInt("s.status.screendirection", m_screenDirection);
            m_engine.Variables().setInt("s.status.screendirectionprevious", m_previousScreenDirection);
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
        if (RoleTriggered(roles::kAdvance) || m_engine.IsSkipActive()) {
            // The first advance completes text still being shown; a later one leaves the wait.
            if (m_engine.MessageLayers().ShowingText()) {
                m_engine.MessageLayers().CompleteText();
                m_engine.Variables().setInt("s.clickskip", 1);
            } else {
                // Read before SetStatus, which clears the wait flags.
                const bool flagged = m_caret.HasWaitFlag();
                SetStatus(CCaret::STATUS_RUNNING);
                if (flagged) m_engine.Variables().setInt("s.clickskip", 1);
                return true;
            }
        }
        // The automatic deadline is set once, when the text is complete: now plus s.automodewait
        // milliseconds.
        if (m_engine.Modes().AutoMode() && !m_engine.MessageLayers().ShowingText() && !m_caret.m_hasDeadline)
            m_caret.SetDeadline(platform::now() + static_cast<uint32_t>(m_engine.Variables().getInt("s.automodewait")));
    }

    // The wrapping difference keeps this right across a clock overflow: deadline 4294967290 and
    // frame time 10 give 16, so the deadline has passed.
    if (m_caret.m_hasDeadline && static_cast<int32_t>(m_engine.FrameTime() - m_caret.m_deadline) > 0) {
        bool held = false;
        // In auto mode a playing sync sound-effect channel holds the wait past its deadline.
        if (m_engine.Modes().AutoMode())
            for (const std::string& channel : m_engine.Modes().AutoModeSettings().syncSe)
                if (m_engine.Sound().EffectChannelPlaying(channel)) held = true;
        if (!held) {
            SetStatus(CCaret::STATUS_RUNNING);
            return true;
        }
    }

    const CCaret& c = m_caret;
    // Any one finished condition among the set wait flags releases the wait.
    if ((c.m_waitText && !m_engine.MessageLayers().ShowingText()) || (c.m_waitTextEffect && !m_engine.MessageLayers().TextEffectsRunning()) ||
        (c.m_waitSound && !m_engine.Sound().EffectChannelPlaying(c.m_soundName)) || (c.m_waitVideo && m_engine.Video().Finished(c.m_videoLayer))) {
        SetStatus(CCaret::STATUS_RUNNING);
        return true;
    }
    return false;
}

bool CRunner::CheckPlayerKeys()
{
    // With the right-click routine open, only the leave role acts: it returns through the counted
    // nested calls, then jumps to its leave label.
    if (m_rightClick.inside) {
        if (RoleTriggered(roles::kLeaveRightClick)) {
            while (m_rightClick.inside && m_rightClick.calls > 0 && !Return()) {
            }
            Jump(m_rightClick.file, "leave");
            return true;
        }
    } else if ((RoleTriggered(roles::kOpenRightClick) || m_requests.rightClick) && m_rightClick.allowed) {
        m_requests.rightClick = false;
        // A call from within the routine's own file, or that name plus ".iet", does not open it
        // again.
        const bool inRoutineFile = m_caret.m_file == m_rightClick.file || m_caret.m_file == m_rightClick.file + ".iet";
        if (!inRoutineFile && !Call(m_rightClick.file, "")) {
            m_rightClick.inside = true;
            m_rightClick.calls = 0;
            return true;
        }
    }
    // Requests are cleared even when not allowed, so an old request cannot act later.
    m_requests.rightClick = false;

    if (m_engine.Modes().HideAllowed() && (RoleTriggered(roles::kHide) || m_requests.hide)) {
        m_requests.hide = false;
        m_engine.MessageLayers().ShowAll(false);
        SetStatus(CCaret::STATUS_HIDDEN);
        return true;
    }
    m_requests.hide = false;
    if (m_engine.Modes().BacklogAllowed() && (RoleTriggered(roles::kOpenBacklog) || m_requests.backlog)) {
        m_requests.backlog = false;
        // With no pages (or no backlog layer) the runner stays where it is.
        if (!OpenBacklogPageView(m_engine)) {
            SetStatus(CCaret::STATUS_BACKLOG);
            return true;
        }
    }
    m_requests.backlog = false;

    // Starting auto mode or command skip does not end the frame.
    if (RoleTriggered(roles::kStartAutoMode)) m_engine.Modes().SetAutoMode(true, false);
    if (RoleTriggered(roles::kStartCommandSkip)) m_engine.Modes().SetCommandSkip(true, false);

    // In debug mode the raw key code 116 reloads the scripts.
    if (m_engine.DebugMode() != 0 && m_engine.Input().isDecide(116)) m_engine.DebugReload();
    return false;
}

}  // namespace quorvel
