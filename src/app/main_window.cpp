// The main window: creation with the engine, the frame step, and the messages
// of the window buttons, full screen and the screen saver.
#include "app/main_window.h"

#include "app/dynamic_variables.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

namespace {

constexpr uint64_t kVkReturn = 0x0D, kVkMenu = 0x12, kVkF4 = 0x73, kVkF10 = 0x79;

}  // namespace

CMainWindow::~CMainWindow()
{
    StopModalLoopThread();
    m_engine.reset();
}

bool CMainWindow::Create(int x, int y, int width, int height, const std::string& className, const std::string& title,
                         uint32_t style, int showCommand, CWindow* parent)
{
    if (CGameWindow::Create(x, y, width, height, className, title, style, showCommand, parent)) return true;
    CDynamicVariables& store = CDynamicVariables::Instance();
    SetFixedAspect(store.GetBool("ini.FixedAspectRatio"));
    m_screenSaver = store.GetBool("ini.ScreenSaver");

    m_engine = std::make_shared<CQuorvel>();
    // Until the renderers exist the choice follows the setting alone.
    m_softwareRenderer = store.GetBool("ini.ForceSoftwareRender");

    if (m_softwareRenderer) {
        if (GetWidth() != width || GetHeight() != height) {
            platform::ShowMessageBox(kDesktopTooSmall, "", platform::MessageIcon::None);
            return true;
        }
        SetPosSize(x, y, width, height, GetStyle() & ~(platform::ws::ThickFrame | platform::ws::MaximizeBox));
    }
    return m_engine->Start(false);
}

void CMainWindow::PostDestroy() { platform::PostWindowMessage(GetHandle(), platform::wm::Destroy); }

void CMainWindow::Update()
{
    StopModalLoopThread();
    if (!m_engine) return;
    m_engine->Update(m_fps.GetFrameTime());
    if (m_engine->Status() == CCaret::STATUS_ENDED) PostDestroy();
    // Skipping runs as fast as the frames can go.
    m_fps.SetNoWait(m_engine->IsSkipActive());
}

void CMainWindow::Render()
{
    // The layer stage is drawn here once the renderer exists.
    platform::PresentFrame(GetHandle());
}

bool CMainWindow::RequestWindowButton(int request)
{
    if (!m_engine) return false;
    const CScriptBlock& block = m_engine->GetEventBlock(CQuorvel::EventBlock::WindowButton);
    if (block.name.empty()) return false;
    // The script's block runs in the plain state: a transition in progress ends first.
    if (m_engine->Status() == CCaret::STATUS_CUTTABLE_WAIT) m_engine->FinishTransition();
    m_engine->Variables().setInt("s.status.windowbutton", request);
    m_engine->RunEventBlock(block);
    return true;
}

bool CMainWindow::OnMessage(platform::WindowMessage& message, int64_t& result)
{
    namespace wm = platform::wm;
    result = 0;
    switch (message.message) {
        case wm::Destroy:
            // The game ended by itself has written its save data already.
            platform::PostWindowMessage(0, wm::Quit);
            return false;
        case wm::Size:
            if (message.wParam == platform::kSizeMaximized && !m_softwareRenderer) ToggleFullscreen();
            break;
        case wm::Close:
            if (RequestWindowButton(kButtonClose)) return false;
            break;
        case wm::NcLButtonDown: StartModalLoopThread(); break;
        case wm::KeyDown:
        case wm::LButtonDown:
        case wm::RButtonDown:
        case wm::MButtonDown:
            if (m_screenSaver) PostDestroy();
            break;
        case wm::SysKeyDown:
            if (m_screenSaver) PostDestroy();
            if (message.wParam == kVkReturn) {
                if (!RequestWindowButton(kButtonMaximize) && !m_softwareRenderer) ToggleFullscreen();
                return false;
            }
            if (message.wParam == kVkMenu || message.wParam == kVkF10) return false;
            if (message.wParam == kVkF4) {
                if (!RequestWindowButton(kButtonClose)) PostDestroy();
                return false;
            }
            break;
        case wm::SysCommand:
            if (message.wParam == platform::kScMinimize && RequestWindowButton(kButtonMinimize)) return false;
            if (message.wParam == platform::kScMaximize && RequestWindowButton(kButtonMaximize)) return false;
            break;
        case wm::MouseMove:
            if (m_screenSaver) {
                const int x = platform::PointParamX(message.lParam), y = platform::PointParamY(message.lParam);
                if (!m_firstMouseSeen) {
                    m_firstMouseSeen = true;
                    m_firstMouseX = x;
                    m_firstMouseY = y;
                } else if (x != m_firstMouseX || y != m_firstMouseY) {
                    PostDestroy();
                }
            }
            break;
        case wm::MouseWheel:
            if (m_screenSaver) PostDestroy();
            break;
        case wm::EnterSizeMove: StartModalLoopThread(); break;
        case wm::ExitSizeMove: StopModalLoopThread(); break;
        default: break;
    }
    return CGameWindow::OnMessage(message, result);
}

void CMainWindow::StartModalLoopThread()
{
    if (m_modalRunning.load() || !m_engine) return;
    if (m_modalThread.joinable()) m_modalThread.join();
    m_modalRunning.store(true);
    m_modalThread = std::thread([this] { ModalLoop(); });
}

void CMainWindow::StopModalLoopThread()
{
    m_modalRunning.store(false);
    if (m_modalThread.joinable()) m_modalThread.join();
}

void CMainWindow::ModalLoop()
{
    // Tweens, the stage and sound are kept moving here once they exist; the
    // script and the input wait for the main thread.
    while (m_modalRunning.load()) {
        m_fps.Wait();
        if (!m_fps.IsDrop()) Render();
    }
}

}  // namespace quorvel
