// The operating-system boundary. Everything the engine needs from the OS goes
// through these functions; only src/platform/ includes SDL or POSIX headers.
//
// A backend (sdl or headless) is chosen once at start by name. Backends differ
// only where the OS is visible to the player: the clock, message boxes and, in
// later work, the window, audio and input. Files, folders and libraries are the
// same POSIX code under both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::platform {

// ---- Backends -------------------------------------------------------------

enum class Backend { Sdl, Headless };

// Chooses the backend by name ("sdl" or "headless"). True on failure (unknown
// name). Until called, the sdl backend is in force.
bool SelectBackend(std::string_view name);
Backend CurrentBackend();

// ---- Clock ----------------------------------------------------------------

// Milliseconds on a 32-bit clock that wraps like the Windows multimedia timer;
// compare times by unsigned difference, never by <. The headless backend
// answers a virtual clock that moves only when advanced.
uint32_t now();
// Sleeps on the real clock; on the virtual clock it advances the clock instead.
void sleep(uint32_t ms);
// Virtual clock controls (headless backend and tests).
void SetVirtualTime(uint32_t ms);
void AdvanceVirtualTime(uint32_t ms);

// ---- Message boxes --------------------------------------------------------

enum class MessageIcon { None, Error, Warning, Information };

// Shows a modal message box with one OK button. The sdl backend uses an SDL
// message box and falls back to standard error when no display is available;
// the headless backend writes "caption: text" to standard error.
void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon);

// ---- Windows and their messages -------------------------------------------

// One game window at a time; 0 is no window.
using WindowHandle = uint32_t;

// Window styles, with the Windows bit values that configuration and saves know.
namespace ws {
constexpr uint32_t Popup = 0x80000000u;             // no frame
constexpr uint32_t ClipChildren = 0x02000000u;
constexpr uint32_t Minimize = 0x20000000u;
constexpr uint32_t Caption = 0x00C00000u;
constexpr uint32_t SysMenu = 0x00080000u;
constexpr uint32_t ThickFrame = 0x00040000u;        // a border the user can drag
constexpr uint32_t MinimizeBox = 0x00020000u;
constexpr uint32_t MaximizeBox = 0x00010000u;
constexpr uint32_t OverlappedWindow = 0x00CF0000u;  // resizable frame
constexpr uint32_t FixedFrame = 0x00CA0000u;        // caption, system menu, minimise box
}  // namespace ws

// Message numbers as the window procedures of the engine know them. The
// backends translate their events into these.
namespace wm {
constexpr uint32_t Destroy = 0x0002;
constexpr uint32_t Size = 0x0005;
constexpr uint32_t ActivateApp = 0x001C;
constexpr uint32_t Close = 0x0010;
constexpr uint32_t Quit = 0x0012;
constexpr uint32_t DisplayChange = 0x007E;
constexpr uint32_t NcLButtonDown = 0x00A1;
constexpr uint32_t KeyDown = 0x0100;
constexpr uint32_t KeyUp = 0x0101;
constexpr uint32_t Char = 0x0102;
constexpr uint32_t SysKeyDown = 0x0104;
constexpr uint32_t SysKeyUp = 0x0105;
constexpr uint32_t SysCommand = 0x0112;
constexpr uint32_t MouseMove = 0x0200;
constexpr uint32_t LButtonDown = 0x0201;
constexpr uint32_t LButtonUp = 0x0202;
constexpr uint32_t RButtonDown = 0x0204;
constexpr uint32_t RButtonUp = 0x0205;
constexpr uint32_t MButtonDown = 0x0207;
constexpr uint32_t MButtonUp = 0x0208;
constexpr uint32_t MouseWheel = 0x020A;
constexpr uint32_t Sizing = 0x0214;
constexpr uint32_t EnterSizeMove = 0x0231;
constexpr uint32_t ExitSizeMove = 0x0232;
// Text the player typed, UTF-8, carried in WindowMessage::text.
constexpr uint32_t TextInput = 0x8001;
}  // namespace wm

// wParam of wm::Size and wm::SysCommand, and the edges of wm::Sizing.
constexpr uint64_t kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2;
constexpr uint64_t kScMinimize = 0xF020, kScMaximize = 0xF030, kScClose = 0xF060;
enum SizingEdge { kEdgeLeft = 1, kEdgeRight, kEdgeTop, kEdgeTopLeft, kEdgeTopRight, kEdgeBottom, kEdgeBottomLeft, kEdgeBottomRight };

// A rectangle of window coordinates; right and bottom are exclusive.
struct WindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const WindowRect&) const = default;
};

// One message. Mouse messages carry the client position in lParam as
// (y << 16) | x, key messages the virtual-key number in wParam, wm::Sizing the
// edge in wParam and the proposed window rectangle in rect (the handler may
// change it) and the window size before the step in lParam as a point, wm::MouseWheel the delta (120 per
// notch away from the player; one message may carry several notches) in the high 16 bits of wParam,
// wm::DisplayChange the new desktop size in lParam as a point.
struct WindowMessage {
    WindowHandle window = 0;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    WindowRect rect;
    std::string text;
};

constexpr int64_t MakePointParam(int x, int y)
{
    return static_cast<int64_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}
constexpr int PointParamX(int64_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
constexpr int PointParamY(int64_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }

// What a window is created with. x or y kCentre centres it on the desktop.
struct WindowParams {
    int x = 0, y = 0;
    int clientWidth = 0, clientHeight = 0;
    uint32_t style = 0;
    std::string title;
};
constexpr int kCentre = 0x7FFFFFFF;

// The desktop the windows live on, in pixels. The headless desktop is as large
// as any game unless a test sets it.
void DesktopSize(int& width, int& height);
void SetHeadlessDesktopSize(int width, int height);
// How many frames the headless window has presented since the process began.
uint32_t HeadlessPresentedFrames();
// The extra width and height that the frame of a window of this style adds to
// its client area.
void FrameExtent(uint32_t style, int& width, int& height);

// Makes the window: client area of the given size, at the given window
// position (already resolved; kCentre is the caller's business). True on
// failure (no display, or a window that cannot be made).
bool CreateWindow(const WindowParams& params, WindowHandle& window);
void DestroyWindow(WindowHandle window);
// Moves and resizes the window so that its client area has that size, with
// that style. Full screen covers the desktop without a frame, above other
// windows, without changing the display mode.
void PlaceWindow(WindowHandle window, int x, int y, int clientWidth, int clientHeight, uint32_t style,
                 bool fullScreen);
enum class ShowCommand { Show, Hide, Minimize, Restore };
void ShowWindow(WindowHandle window, ShowCommand command);
bool IsWindowMinimized(WindowHandle window);
void SetWindowTitle(WindowHandle window, const std::string& title);
// The window's client size as the window system has it now.
void WindowClientSize(WindowHandle window, int& width, int& height);
// A frame drawn by the engine: rows of 32-bit pixels whose bytes are blue,
// green, red and an unused fourth byte, top row first.
struct FrameImage {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
};
// Shows frame in the window's client area (top-left aligned, cut to the client
// size). A frame without pixels shows black.
void PresentFrame(WindowHandle window, const FrameImage& frame);
// Shows black until a renderer draws a frame.
void PresentFrame(WindowHandle window);
// True when the window system lost what the window showed (exposed, resized,
// restored) since the last present, so the next frame must be presented even
// if its picture did not change.
bool WindowNeedsRedraw(WindowHandle window);

// Appends a message to the queue; messages come out in the order they went in,
// after the backend has added the events that were waiting.
void PostWindowMessage(const WindowMessage& message);
void PostWindowMessage(WindowHandle window, uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
// Takes the next message, first translating the backend's waiting events.
// False when there is none.
bool PeekWindowMessage(WindowMessage& message);
// Drops every queued message (a new run starts clean).
void ClearWindowMessages();

// ---- The dialog window ----------------------------------------------------

// A second window beside the game window, for the engine's modal dialog; at
// most one exists. Its messages come through PeekWindowMessage with its own
// handle in WindowMessage::window: wm::KeyDown with the virtual key,
// wm::TextInput, wm::LButtonDown and wm::LButtonUp with the client point, and
// wm::Close. Its keys and clicks never reach the key state the game reads.
// The headless dialog window is virtual and sends no messages.
// params.x and params.y place the client area on the desktop. True on failure.
bool CreateDialogWindow(const WindowParams& params, WindowHandle& window);
void DestroyDialogWindow(WindowHandle window);
// Shows frame in the dialog window's client area, as PresentFrame does.
void PresentDialogFrame(WindowHandle window, const FrameImage& frame);
// True when the dialog window lost its picture since the last present.
bool DialogNeedsRedraw(WindowHandle window);

// ---- Fonts and the desktop shell ------------------------------------------

// The file of the installed font of that family (fontconfig), native form;
// empty when no font of that family is installed.
std::string FindFontFile(const std::string& family);

// Asks the desktop to open url in the player's browser or mail program
// (xdg-open, started without a shell, the url as one argument). Does not wait
// for it. The headless backend opens nothing and writes "open: URL" to
// standard error. True when the opener could not be started.
bool OpenUrl(const std::string& url);

// Puts UTF-8 text on the desktop's clipboard. The headless backend keeps it
// for ClipboardText instead. True when the clipboard could not take it.
bool SetClipboardText(const std::string& text);
// The clipboard's text; empty when it holds none.
std::string ClipboardText();

// ---- Executable and folders -----------------------------------------------

// Full path of the running executable (from /proc/self/exe), native form.
std::string ExecutablePath();
// The process's current directory, native form; empty on error.
std::string CurrentDirectory();
// Changes the current directory. True on failure.
bool SetCurrentDirectory(const std::string& path);
// Whether path (native or engine form, found under any letter case as
// SetCurrentDirectory finds it) is a directory.
bool DirectoryExists(const std::string& path);
// Makes one directory (native or engine form); existing directories are fine.
// True on failure.
bool MakeDirectory(const std::string& path);
// Removes a file. True on failure.
bool RemoveFile(const std::string& path);
// Makes every directory leading to a file name, like the engine's save writer:
// each backslash or slash ends a directory name, except a backslash that is the
// second byte of a Shift_JIS double-byte character (a name that is valid UTF-8 is
// read as UTF-8, as NativePath reads it). A directory that exists under another
// letter case is used rather than made again. Errors are ignored.
void MakeDirectoriesFor(const std::string& fileName);

// Windows special-folder ids that a game may name in SAVEPATH_CSIDL.
namespace csidl {
constexpr int Desktop = 0x0000;
constexpr int Programs = 0x0002;
constexpr int Personal = 0x0005;  // "My Documents"
constexpr int Favorites = 0x0006;
constexpr int Startup = 0x0007;
constexpr int Recent = 0x0008;
constexpr int SendTo = 0x0009;
constexpr int StartMenu = 0x000B;
constexpr int MyDocuments = 0x000C;  // the shell's name for Personal
constexpr int MyMusic = 0x000D;
constexpr int MyVideo = 0x000E;
constexpr int DesktopDirectory = 0x0010;
constexpr int Fonts = 0x0014;
constexpr int Templates = 0x0015;
constexpr int CommonStartMenu = 0x0016;
constexpr int CommonPrograms = 0x0017;
constexpr int CommonStartup = 0x0018;
constexpr int CommonDesktopDirectory = 0x0019;
constexpr int AppData = 0x001A;
constexpr int LocalAppData = 0x001C;
constexpr int CommonFavorites = 0x001F;
constexpr int InternetCache = 0x0020;
constexpr int Cookies = 0x0021;
constexpr int History = 0x0022;
constexpr int CommonAppData = 0x0023;
constexpr int Windows = 0x0024;
constexpr int System = 0x0025;
constexpr int ProgramFiles = 0x0026;
constexpr int MyPictures = 0x0027;
constexpr int Profile = 0x0028;
constexpr int ProgramFilesX86 = 0x002A;
constexpr int ProgramFilesCommon = 0x002B;
constexpr int ProgramFilesCommonX86 = 0x002C;
constexpr int CommonTemplates = 0x002D;
constexpr int CommonDocuments = 0x002E;
constexpr int CommonMusic = 0x0035;
constexpr int CommonPictures = 0x0036;
constexpr int CommonVideo = 0x0037;
constexpr int Resources = 0x0038;
}  // namespace csidl

// The folder that stands for a Windows special-folder id, native form, without
// a trailing slash (the mapping onto XDG folders is in docs/save-folders.md).
// Flag bits above the id (0xFF00, such as CSIDL_FLAG_CREATE) are ignored; the
// folder is not created. Empty when the id has no folder here.
std::string SpecialFolder(int csidl);

// ---- Files ----------------------------------------------------------------

// Turns an engine name (backslashes, possibly relative to the current
// directory) into the native form: every backslash becomes a slash, except the
// second byte of a Shift_JIS double-byte character. A name that is valid UTF-8
// is read as UTF-8, where every backslash is a separator.
std::string NativePath(std::string_view name);

// A file open for binary reading, buffered; it is closed when the object goes.
class CFileReader {
public:
    CFileReader() = default;
    CFileReader(CFileReader&& other) noexcept : m_stream(other.m_stream) { other.m_stream = nullptr; }
    CFileReader& operator=(CFileReader&& other) noexcept;
    ~CFileReader() { Close(); }

    bool IsOpen() const { return m_stream != nullptr; }
    explicit operator bool() const { return IsOpen(); }
    // Reads up to length bytes; the count read, 0 at the end, on error or when closed.
    size_t Read(void* buffer, size_t length);
    // origin 0 from the start, 1 from the current position, 2 from the end. True on failure.
    bool Seek(int64_t offset, int origin);
    // The current position; -1 when closed or on error.
    int64_t Tell() const;
    // True when a read failed, rather than reaching the end of the file.
    bool Failed() const;
    // The close result of the C library; -1 when not open.
    int Close();

private:
    friend CFileReader OpenForReading(std::string_view name);
    // The C library's stream; its type stays inside the platform layer.
    void* m_stream = nullptr;
};

// Opens a file for binary reading by engine or native name. When the exact
// name does not exist, each missing component is looked up again ignoring ASCII
// case, and a component written in Shift_JIS is looked up again as its UTF-8
// spelling, so games written on Windows run unchanged. A closed reader when
// nothing matches.
CFileReader OpenForReading(std::string_view name);

// Reads a whole file, found as OpenForReading finds it. True on failure
// (nothing matches, or a read error), with bytes left as they were.
bool ReadWholeFile(std::string_view name, std::string& bytes);
bool ReadWholeFile(std::string_view name, std::vector<uint8_t>& bytes);

// The last-write time of a file, in seconds since 1970-01-01 00:00 UTC. The
// name is found as OpenForReading finds it. True on failure.
bool FileWriteTime(std::string_view name, int64_t& seconds);

// Renames the file from onto to, replacing a file of that name in one step (a
// reader sees the old file or the new one, never a part). from is found as
// OpenForReading finds it, to as CAtomicFileWriter finds its name. True on failure.
bool RenameFile(std::string_view from, std::string_view to);

// ---- Writing files --------------------------------------------------------

// Every file the engine writes is written whole or not at all: the bytes go to
// a new file in the target's folder, which is synced, renamed over the target
// in one step, and the folder synced, so that a reader (or a crash) finds the
// old file or the new one, never a part of either. A file that replaces one
// keeps its permissions; a new one gets the usual ones (0666 less the umask).
//
// With NameMatch::AnySpelling a name is an engine or native name: folders along
// it are found under any spelling OpenForReading accepts, and the file itself
// is replaced under its spelling on disk, or made under the given one. With
// NameMatch::Exact it is a native path taken as it is (names typed on a command
// line). A relative name is taken from folder (native form) when one is given,
// else from the current directory. A name in a folder that does not exist
// fails; no folder is made. On failure errno says why.
enum class NameMatch { AnySpelling, Exact };

class CAtomicFileWriter {
public:
    CAtomicFileWriter();
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;
    // An object that was not committed removes its temporary file.
    ~CAtomicFileWriter();

    // Starts the file that is to replace name. True on failure.
    bool Open(std::string_view name, NameMatch match = NameMatch::AnySpelling, std::string_view folder = {});
    // Appends bytes. True on failure; a failed write also fails the Commit.
    bool Write(const void* data, size_t size);
    // The number of bytes written so far.
    int64_t Size() const;
    // Puts the file in place. True on failure, with the temporary file gone
    // and the target as it was. Either way the writer is closed.
    bool Commit();
    // Drops the temporary file; the target stays as it was.
    void Abandon();
    bool IsOpen() const;

private:
    struct CState;
    std::unique_ptr<CState> m_state;
};

// Writes a whole file through CAtomicFileWriter. True on failure.
bool WriteFileAtomic(std::string_view name, std::string_view bytes, NameMatch match = NameMatch::AnySpelling,
                     std::string_view folder = {});
bool WriteFileAtomic(std::string_view name, const void* data, size_t size, NameMatch match = NameMatch::AnySpelling,
                     std::string_view folder = {});

// Converts Shift_JIS bytes (code page 932) to UTF-8. Bytes that do not convert
// become "?". Used for file names and for text that reaches the terminal.
std::string ShiftJisToUtf8(std::string_view text);
// Converts UTF-8 to Shift_JIS (code page 932). A character that does not
// convert, or a byte that is not UTF-8, becomes "?". Used for the engine's own
// messages in games whose scripts are Shift_JIS.
std::string Utf8ToShiftJis(std::string_view text);

// ---- System ---------------------------------------------------------------

// The value of an environment variable; nullopt when it is not set (an empty
// value is set).
std::optional<std::string> EnvironmentVariable(const char* name);

// ---- Dynamic libraries ----------------------------------------------------

using LibraryHandle = void*;
// Loads a shared library by engine or native name. nullptr on failure.
LibraryHandle LoadLibrary(const std::string& name);
// The address of an exported symbol; nullptr when absent.
void* LibrarySymbol(LibraryHandle library, const char* symbol);
void FreeLibrary(LibraryHandle library);

}  // namespace quorvel::platform
