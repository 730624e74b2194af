// CRunner: the script runner. It keeps the position (the caret) and the call
// stack, runs blocks back to back until a wait, checks the waits each frame,
// calls macros, runs the stored event blocks and drives the status machine.
// It asks the engine it belongs to for everything else: the scripts, the
// variables, the player's input and modes, the message layers, and the
// subsystems a wait may depend on.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/caret.h"
#include "app/script_table.h"
#include "app/tag_table.h"
#include "script/script_block.h"

namespace quorvel {

class CQuorvel;

class CRunner {
public:
    // The stored engine event blocks, in the order they are saved. The
    // global sound-end handler of setonsoundfinish comes last; the sound
    // managers run it when the music ends and do not save it.
    enum class EventBlock {
        AutoModeIn, AutoModeOut, CommandSkipIn, CommandSkipOut, ControlSkipIn, ControlSkipOut,
        HideIn, HideOut, BacklogIn, BacklogOut, WindowButton, DirectionChange, SoundFinish, Count
    };

    // The right-click routine: a script the player opens with its role.
    struct CRightClick {
        bool allowed = false;
        std::string file = "rclick.iet";
        bool inside = false;
        int32_t calls = 0;  // calls made inside the routine, not yet returned
    };

    // What exec asked to open; carried out at the next click wait or stop.
    struct CRequests {
        bool rightClick = false;
        bool hide = false;
        bool backlog = false;
    };

    // Far above any real game (the demo and the tests nest calls a few
    // levels deep), low enough that a script calling itself without end
    // is stopped with an error long before memory or the stack run out.
    static constexpr size_t kMaxCallDepth = 10000;
    static constexpr size_t kMaxTagDepth = 200;
    // Blocks run back to back until a wait; past this many in one frame (a
    // fifth of a second of the fastest loop, far more than any real frame
    // needs) the frame ends there and the script goes on in the next one,
    // so a loop without a wait cannot hang the game.
    static constexpr size_t kMaxBlocksPerFrame = 1000000;

    explicit CRunner(CQuorvel& engine);
    CRunner(const CRunner&) = delete;
    CRunner& operator=(const CRunner&) = delete;

    // ---- the frame --------------------------------------------------------------

    // A new frame: no role and no key handler has been acted on yet.
    void BeginFrame();
    // The layer update pass of the frame is over: the next frame's layer
    // events may take their group's event again.
    void EndLayerEvents();
    // Blocks back to back until a wait or the end.
    void Run();
    // A role the player triggered in this frame that the runner has not acted
    // on yet; taking it marks it used. Edges last a whole frame, so without
    // this one click would end every click wait the runner reaches in that
    // frame.
    bool RoleTriggered(int role);

    // ---- positions --------------------------------------------------------------

    // A fresh position at the start of file, an empty call stack with no local
    // scopes, no layer events waiting, the right-click routine and exec
    // requests as new, no debug skip.
    void ResetPosition(const std::string& file);
    // No key-press handlers and empty event blocks.
    void ResetHandlers();

    // Runs one block: "$" substitution of its parameters, the debug log, then
    // its tag handler or, for a name not in the tag table, a macro call.
    void ExecuteBlock(const CScriptBlock& block, bool replaying, int32_t line);
    // Continues at label of file (empty file: the current one; empty label:
    // its first block) from a fresh position. True when the file or the label
    // does not exist; nothing changes then.
    bool Jump(const std::string& file, const std::string& label);
    // Pushes the position and a fresh local variable scope, then jumps. True on
    // failure, with nothing pushed.
    bool Call(const std::string& file, const std::string& label);
    // The call stack is as deep as it may go: reports it for block and
    // answers true; the call is then refused.
    bool CallTooDeep(const CScriptBlock& block);
    // Pops the call stack into the position and drops the local scope. True
    // when the stack is empty.
    bool Return();

    CCaret& Caret() { return m_caret; }
    const CCaret& Caret() const { return m_caret; }
    std::vector<CCaret>& CallStack() { return m_callStack; }
    const std::vector<CCaret>& CallStack() const { return m_callStack; }
    int32_t Status() const { return m_caret.m_status; }
    // Refreshes the saved block copy of the position and of every call-stack
    // frame from the block now at its index (before a save).
    void RefreshSavedBlocks();
    // The block the runner takes next: the first inserted block, else the
    // block at the position; nullptr at the end of the file.
    const CScriptBlock* PeekNextBlock() const;
    // Discards every loaded script and loads the macro files and the current
    // file again (the debug reload).
    void ReloadScripts();

    // ---- status -----------------------------------------------------------------

    // Changes the status with its side effects; ignored while frozen (13).
    void SetStatus(int32_t status);
    // Back to the previous status; runs the layer events that waited for it.
    void RestoreStatus();

    // ---- events -----------------------------------------------------------------

    // Runs a stored event handler tag (file/label/call/handler). Answers
    // whether it moved the script position.
    bool RunEventBlock(const CScriptBlock& tag);
    CScriptBlock& GetEventBlock(EventBlock which) { return m_eventBlocks[static_cast<size_t>(which)]; }
    void RunEvent(EventBlock which);
    // A layer's handler fired: run at once while running or in a click, stop
    // or timed wait, otherwise queued until the wait ends. group 0 is a click
    // and 1 a rollover; a handler that does not penetrate takes its group's
    // one event per frame.
    void PostLayerEvent(const CScriptBlock& tag, int group, bool penetrate);
    // Key-press handlers of setonpush: key code -> stored tag.
    std::map<int32_t, CScriptBlock>& PushHandlers(bool keyRepeat) { return keyRepeat ? m_pushRepeatHandlers : m_pushHandlers; }

    CRightClick& RightClick() { return m_rightClick; }
    CRequests& Requests() { return m_requests; }

    // The debug skip: while its target (a block index) is not 0 the runner
    // fast-forwards, ending waits and showing text at once, and goes on
    // within the frame until it waits at or past the target (or stops).
    bool DebugSkipActive() const { return m_debugSkipTarget != 0; }
    int32_t DebugSkipTarget() const { return m_debugSkipTarget; }
    void SetDebugSkipTarget(int32_t target)
    {
        m_debugSkipTarget = target;
        m_debugSkipReached = false;
    }
    // The script runs where a handler jumped to (without call=1) and has not
    // waited since: a return there has nothing to return to.
    bool InJumpedHandler() const { return m_inJumpedHandler; }
    // The skip reached its target in this frame's run; the engine ends it.
    bool DebugSkipReached() const { return m_debugSkipReached; }
    // "s.status.alreadyread" is written again at the next block, read or not.
    void ForgetAlreadyRead() { m_alreadyRead = false; }
    // The screen direction the next click or stop wait reports when it
    // changed ("s.status.screendirection").
    void SetScreenDirection(int32_t direction) { m_screenDirection = direction; }
    // The current direction counts as reported.
    void AcceptScreenDirection() { m_previousScreenDirection = m_screenDirection; }

private:
    // ExecuteBlock with the block's handler already known (nullptr: look it up).
    void ExecuteBlockWith(const CScriptBlock& block, bool replaying, int32_t line, TagHandler handler);
    // The wait checks of statuses 1, 3 and 4. True when the runner should look
    // at its status again in this frame, false when the frame ends here.
    bool CheckWait();
    // The player keys of a click or stop wait. True when the position moved.
    bool CheckPlayerKeys();
    // Takes the next block of the file with already-read tracking.
    void TrackRead(const std::string& file, int32_t index);
    bool CallMacro(const CScriptBlock& block);
    // The frame ran kMaxBlocksPerFrame blocks without a wait: says where,
    // once per place.
    void ReportRunaway();
    void EndGame();

    CQuorvel& m_engine;
    CCaret m_caret;
    std::vector<CCaret> m_callStack;
    // The script the position is in, kept while its name stays the same.
    std::shared_ptr<const CScript> m_runningScript;
    std::string m_runningFile;

    CRightClick m_rightClick;
    CRequests m_requests;
    int32_t m_debugSkipTarget = 0;
    bool m_debugSkipReached = false;
    bool m_inJumpedHandler = false;
    int32_t m_screenDirection = 0;
    int32_t m_previousScreenDirection = 0;
    std::map<int32_t, CScriptBlock> m_pushHandlers;
    std::map<int32_t, CScriptBlock> m_pushRepeatHandlers;
    std::array<CScriptBlock, static_cast<size_t>(EventBlock::Count)> m_eventBlocks;

    // Layer events that waited for the end of a wait, oldest first.
    std::vector<CScriptBlock> m_pendingLayerEvents;
    bool m_clickConsumed = false;
    bool m_rolloverConsumed = false;
    // Whether "s.status.alreadyread" reads 1, to write it only on a change.
    bool m_alreadyRead = false;
    // Copies of blocks whose parameters are being substituted, one per
    // nesting level of ExecuteBlock, kept so that their nodes are reused (a
    // deque, so that growing it leaves the outer levels where they are).
    std::deque<CScriptBlock> m_substituted;
    size_t m_executeDepth = 0;
    // The line of the outermost block being run, for errors deep inside it.
    int32_t m_outerLine = 0;
    // Roles the runner acted on in this frame.
    std::set<int> m_usedRoles;
    // Places where a frame ran out of blocks, reported once each.
    std::set<std::pair<std::string, int32_t>> m_runawayPlaces;
    // Key-press handlers run in this frame (false: without repeat, true:
    // with). A key reads pushed for the whole frame, so a handler whose jump
    // comes back to a wait in the same frame would otherwise run for ever.
    std::set<std::pair<bool, int32_t>> m_usedPushHandlers;
};

}  // namespace quorvel
