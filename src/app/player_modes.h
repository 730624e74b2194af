// CPlayerModes: the modes the player switches while reading (auto mode,
// command skip, control skip, avoid), what allows them, their settings, and
// whether the player may hide the message window or open the backlog.
// Switching a mode sets its status variable and runs its event block.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "script/script_block.h"

namespace quorvel {

class CQuorvel;
class IDisplayObject;
class ISurface;

class CPlayerModes {
public:
    // Settings of the automode tag.
    struct CAutoModeSettings {
        bool stopByClick = true;
        bool stopByStop = true;
        std::vector<std::string> syncSe;  // effect channels that hold the auto-mode pause
        // Per message layer: the automode tag that names its indicator layer.
        std::map<std::string, CScriptBlock> indicators;
    };

    explicit CPlayerModes(CQuorvel& engine) : m_engine(engine) {}
    CPlayerModes(const CPlayerModes&) = delete;
    CPlayerModes& operator=(const CPlayerModes&) = delete;

    // Turning on needs auto mode allowed unless forced.
    void SetAutoMode(bool on, bool force);
    bool AutoMode() const { return m_autoMode; }
    void SetAutoModeAllowed(bool allowed) { m_autoModeAllowed = allowed; }
    bool AutoModeAllowed() const { return m_autoModeAllowed; }
    CAutoModeSettings& AutoModeSettings() { return m_autoModeSettings; }
    // With false, command skip and control skip stop.
    void SetSkipAllowed(bool allowed);
    bool SkipAllowed() const { return m_skipAllowed; }
    // Turning on needs skip allowed unless forced.
    void SetCommandSkip(bool on, bool force);
    bool CommandSkip() const { return m_commandSkip; }
    void SetControlSkip(bool on);
    bool ControlSkip() const { return m_controlSkip; }
    // Whether unread text may be skipped (skip unread).
    void SetUnreadSkip(bool may) { m_unreadSkip = may; }
    bool UnreadSkip() const { return m_unreadSkip; }
    // Skip allowed and command or control skip on (a debug skip is the
    // runner's and is asked there).
    bool SkipOn() const { return m_skipAllowed && (m_commandSkip || m_controlSkip); }

    // The avoid state (switched by roles 15 and 16 while an avoid file is
    // set) and the window-button mode that applies while it is on.
    bool Avoid() const { return m_avoid; }
    void SetAvoid(bool on);
    int32_t AvoidWindowButton() const { return m_avoidWindowButton; }
    bool AvoidAvailable() const { return !m_avoidFile.empty(); }
    const std::string& AvoidFile() const { return m_avoidFile; }
    // The avoid tag's settings: the cover image (empty: avoid unavailable)
    // and the window-button mode.
    void SetAvoidSettings(const std::string& file, int32_t windowButton)
    {
        m_avoidFile = file;
        m_avoidWindowButton = windowButton;
    }

    void SetHideAllowed(bool allowed) { m_hideAllowed = allowed; }
    bool HideAllowed() const { return m_hideAllowed; }
    void SetBacklogAllowed(bool allowed) { m_backlogAllowed = allowed; }
    bool BacklogAllowed() const { return m_backlogAllowed; }

    // A loaded game's flags, put back as they were saved without running
    // any event block; the status variables follow.
    void RestoreFlags(bool autoModeAllowed, bool autoMode, bool skipAllowed, bool commandSkip, bool controlSkip);

    // A start: auto mode stops and must be allowed again; skip is allowed;
    // command and control skip keep their state.
    void ResetForStart();
    // The settings of the automode, skip and avoid tags and of hide and the
    // backlog back to their defaults.
    void ResetSettings();

private:
    CQuorvel& m_engine;
    bool m_autoModeAllowed = false;
    bool m_autoMode = false;
    bool m_skipAllowed = true;
    bool m_commandSkip = false;
    bool m_controlSkip = false;
    bool m_avoid = false;
    // The cover shown while avoid is on, and its image.
    std::shared_ptr<IDisplayObject> m_avoidCover;
    std::shared_ptr<ISurface> m_avoidImage;
    bool m_unreadSkip = false;
    CAutoModeSettings m_autoModeSettings;
    std::string m_avoidFile;
    int32_t m_avoidWindowButton = 0;
    bool m_hideAllowed = false;
    bool m_backlogAllowed = false;
};

}  // namespace quorvel
