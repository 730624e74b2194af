// Operating-system calls that portable code must not make, turned into compile errors.
//
// Only src/platform/ talks to the operating system. The build force-includes
// this header (-include) into every library and program except quorvel_platform
// and the tests, benchmarks and fuzz targets, so that opening a file with
// fopen, reading the environment, changing the working directory, leaving with
// exit or starting a process there fails to compile, with the error naming
// this file. The platform offers what the engine needs of these as operations
// of its own (platform/platform.h): OpenForReading, CAtomicFileWriter,
// WriteFileAtomic, EnvironmentVariable.
//
// The names are function-like macros, which fire only where the name is
// followed by "(": a "using ::fopen;" in a standard header is left alone, but
// a declaration of one of them in a header read afterwards would break. So the
// headers that portable code may read and that declare them come first, here.
// FILE is a type, so its macro is object-like: a third-party header that
// declares functions over FILE (libpng, libjpeg) needs the exception below.
//
// Names that are also common method names (open, read, write, close, stat) and
// std::thread cannot be macros without breaking member calls; the test
// Forbidden.PortableLibrariesCallNoOperatingSystemFunction (scripts/
// check-forbidden-symbols) reads the symbols of the portable libraries instead.
//
// Exceptions are named: a file that really needs one defines, for example,
// QUORVEL_FORBIDDEN_ALLOW_FILE before including this header again, with a
// comment saying why. That second inclusion takes the name back.
#ifndef QUORVEL_BASE_FORBIDDEN_H
#define QUORVEL_BASE_FORBIDDEN_H

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
// zlib's header brings in <unistd.h>, so its declarations come first as well.
// Declared is not callable: every name below still fails. Any other header
// that declares them (<fstream> with FILE, <sys/stat.h>, <dirent.h>, <dlfcn.h>)
// fails to compile outside src/platform/, which is the point.
#include <unistd.h>


// Files: through platform::OpenForReading and platform::CAtomicFileWriter.
#define FILE QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define fopen(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define fopen64(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define freopen(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define fdopen(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define tmpfile(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define tmpnam(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define creat(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define openat(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define lseek(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define ftruncate(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define fsync(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define fstat(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define lstat(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define unlink(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define mkdir(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define rmdir(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define opendir(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define readdir(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define readlink(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
// The working directory: the platform resolves names against a folder instead.
#define chdir(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define fchdir(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define getcwd(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
// The environment: platform::EnvironmentVariable.
#define getenv(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define secure_getenv(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define setenv(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define unsetenv(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define putenv(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
// Processes and libraries: the platform starts programs and loads libraries.
#define exit(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define _Exit(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define _exit(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define quick_exit(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define system(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define popen(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define fork(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define execv(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define execvp(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define execve(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define dlopen(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h
#define dlsym(...) QUORVEL_FORBIDDEN_SYMBOL_see_base_forbidden_h

#endif  // QUORVEL_BASE_FORBIDDEN_H

// The named exceptions: included again after defining one of these, the
// header takes that name back for the rest of the file.
#ifdef QUORVEL_FORBIDDEN_ALLOW_FILE
#undef FILE
#endif
#ifdef QUORVEL_FORBIDDEN_ALLOW_fopen
#undef fopen
#endif
#ifdef QUORVEL_FORBIDDEN_ALLOW_getenv
#undef getenv
#endif
#ifdef QUORVEL_FORBIDDEN_ALLOW_chdir
#undef chdir
#endif
#ifdef QUORVEL_FORBIDDEN_ALLOW_exit
#undef exit
#endif
