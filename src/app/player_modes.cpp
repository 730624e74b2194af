// CPlayerModes: switching the player's modes and their start values.
#include "app/player_modes.h"

#include "app/quorvel.h"
#include "layer/layer.h"
#include "layer/stage.h"
#include "sound/sound_system.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

void CPlayerModes::SetAutoMode(bool on, bool force)
{
    // Only turning on is gated; turning off always gets past this check, and a call that matches
    // the current state returns before any variable is set or event runs.
    if (on && !m_autoModeAllowed && !force) return;
    if (on == m_autoMode) return;
    m_autoMode = on;
    m_engine.MessageLayers().ShowAutoModeIndicator(on);
    m_engine.Variables().setInt("s.status.automode", on ? 1 : 0);
    // The pause after a page belongs to auto mode; a timed wait keeps its own.
    CCaret& caret = m_engine.Runner().Caret();
    // Runs only when switching off: a caret without a wait flag loses its deadline, while a
    // flagged wait keeps its timing.
    if (!on && !caret.HasWaitFlag()) caret.ClearDeadline();
    m_engine.Runner().RunEvent(on ? CRunner::EventBlock::AutoModeIn : CRunner::EventBlock::AutoModeOut);
}

void CPlayerModes::SetSkipAllowed(bool allowed)
{
    m_skipAllowed = allowed;
    // Both skips stop through their setters, so their status variables are set and their Out
    // events run; turning off is never gated by the allowed flag.
    if (!allowed) {
        SetCommandSkip(false, false);
        SetControlSkip(false);
    }
}

void CPlayerModes::SetCommandSkip(bool on, bool force)
{
    if (on && !m_skipAllowed && !force) return;
    if (on == m_commandSkip) return;
    m_commandSkip = on;
    m_engine.Variables().setInt("s.status.commandskip", on ? 1 : 0);
    m_engine.Runner().RunEvent(on ? CRunner::EventBlock::CommandSkipIn : CRunner::EventBlock::CommandSkipOut);
}

// With no force argument, control skip can start only while skip is allowed.
void CPlayerModes::SetControlSkip(bool on)
{
    if (on && !m_skipAllowed) return;
    if (on == m_controlSkip) return;
    m_controlSkip = on;
    m_engine.Variables().setInt("s.status.controlskip", on ? 1 : 0);
    m_engine.Runner().RunEvent(on ? CRunner::EventBlock::ControlSkipIn : CRunner::EventBlock::ControlSkipOut);
}

void CPlayerModes::SetAvoid(bool on)
{
    CStage& stage = m_engine.Stage();
    // Any earlier cover is taken off the stage and its image released first, so a repeated
    // SetAvoid(true) replaces the cover rather than stacking a second one.
    if (m_avoidCover) {
        stage.SetOverlay(nullptr);
        m_avoidCover.reset();
    }
    if (m_avoidImage) {
        stage.Surfaces().release(m_avoidImage);
        m_avoidImage.reset();
    }
    // The cover image goes over everything, the window's side bars aside; a
    // file that does not load leaves the screen as it is, yet silent.
    if (on && !m_avoidFile.empty()) {
        m_avoidImage = stage.Surfaces().load(m_avoidFile);
        if (m_avoidImage) {
            std::shared_ptr<ILayer> cover = stage.Renderer().createLayer();
            cover->setSurface(m_avoidImage);
            cover->setVisible(true);
            m_avoidCover = cover;
            stage.SetOverlay(cover);
        }
    }
    // The flag, the mute and the status variable follow on even when no cover was made, as with an
    // empty file name.
    m_avoid = on;
    m_engine.Sound().SetMute(on);
    m_engine.Variables().setInt("s.status.avoid", on ? 1 : 0);
}

void CPlayerModes::RestoreFlags(bool autoModeAllowed, bool autoMode, bool skipAllowed, bool commandSkip,
                                bool controlSkip)
{
    // Fields are written directly, so neither allowed flag is checked here; the avoid state is
    // left as it is.
    m_autoModeAllowed = autoModeAllowed;
    m_autoMode = autoMode;
    m_skipAllowed = skipAllowed;
    m_commandSkip = commandSkip;
    m_controlSkip = controlSkip;
    CQuorvelVariables& variables = m_engine.Variables();
    variables.setInt("s.status.automode", autoMode ? 1 : 0);
    variables.setInt("s.status.commandskip", commandSkip ? 1 : 0);
    variables.setInt("s.status.controlskip", controlSkip ? 1 : 0);
}

void CPlayerModes::ResetForStart()
{
    // Because of the early return, the AutoModeOut event runs only if auto mode was on.
    SetAutoMode(false, false);
    m_autoModeAllowed = false;
    m_skipAllowed = true;
}

void CPlayerModes::ResetSettings()
{
    // Only settings reset here; mode flags and the avoid state stay as they are.
    m_autoModeSettings = CAutoModeSettings();
    m_unreadSkip = false;
    m_avoidFile.clear();
    m_avoidWindowButton = 0;
    m_hideAllowed = false;
    m_backlogAllowed = false;
}

}  // namespace quorvel
