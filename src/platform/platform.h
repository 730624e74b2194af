// The operating-system boundary. Everything the engine needs from the OS goes
// through these functions; only src/platform/ includes SDL or POSIX headers.
//
// A backend (sdl or headless) is chosen once at start by name. Backends differ
// only where the OS is visible to the player: the clock, message boxes and, in
// later work, the window, audio and input. Files, folders and libraries are the
// same POSIX code under both.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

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

// ---- Executable and folders -----------------------------------------------

// Full path of the running executable (from /proc/self/exe), native form.
std::string ExecutablePath();
// The process's current directory, native form; empty on error.
std::string CurrentDirectory();
// Changes the current directory. True on failure.
bool SetCurrentDirectory(const std::string& path);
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
// a trailing slash (the mapping onto XDG folders is in docs/special-folders.md).
// Flag bits above the id (0xFF00, such as CSIDL_FLAG_CREATE) are ignored; the
// folder is not created. Empty when the id has no folder here.
std::string SpecialFolder(int csidl);

// ---- Files ----------------------------------------------------------------

// Turns an engine name (backslashes, possibly relative to the current
// directory) into the native form: every backslash becomes a slash, except the
// second byte of a Shift_JIS double-byte character. A name that is valid UTF-8
// is read as UTF-8, where every backslash is a separator.
std::string NativePath(std::string_view name);

// Opens a file for binary reading by engine or native name. When the exact
// name does not exist, each missing component is looked up again ignoring ASCII
// case, and a component written in Shift_JIS is looked up again as its UTF-8
// spelling, so games written on Windows run unchanged. nullptr when nothing
// matches. The caller closes the stream.
std::FILE* OpenForReading(std::string_view name);

// Opens a file for writing ("wb") by engine or native name. Existing
// directories along the name are found as OpenForReading finds them; the file
// itself is created under the given spelling when it does not exist.
std::FILE* OpenForWriting(std::string_view name);

// The last-write time of a file, in seconds since 1970-01-01 00:00 UTC. The
// name is found as OpenForReading finds it. True on failure.
bool FileWriteTime(std::string_view name, int64_t& seconds);

// Renames the file from onto to, replacing a file of that name in one step (a
// reader sees the old file or the new one, never a part). Both names are found
// as OpenForWriting finds them. True on failure.
bool RenameFile(std::string_view from, std::string_view to);

// Converts Shift_JIS bytes (code page 932) to UTF-8. Bytes that do not convert
// become "?". Used for file names and for text that reaches the terminal.
std::string ShiftJisToUtf8(std::string_view text);
// Converts UTF-8 to Shift_JIS (code page 932). A character that does not
// convert, or a byte that is not UTF-8, becomes "?". Used for the engine's own
// messages in games whose scripts are Shift_JIS.
std::string Utf8ToShiftJis(std::string_view text);

// ---- System ---------------------------------------------------------------

// The operating system's version as major "." minor (here the kernel release,
// such as "6.1"); "0.0" when it cannot be read.
std::string OsVersion();

// ---- Dynamic libraries ----------------------------------------------------

using LibraryHandle = void*;
// Loads a shared library by engine or native name. nullptr on failure.
LibraryHandle LoadLibrary(const std::string& name);
// The address of an exported symbol; nullptr when absent.
void* LibrarySymbol(LibraryHandle library, const char* symbol);
void FreeLibrary(LibraryHandle library);

}  // namespace quorvel::platform
