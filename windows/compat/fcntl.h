// The POSIX file calls the store's table reader makes, as the Windows C runtime offers them.
#pragma once
#include_next <fcntl.h>
#include <io.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0 // handles are not inherited by default on Windows
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0 // no FIFOs to block on
#endif

// std::filesystem paths are wide on Windows; the file opens as bytes, never as text.
inline int open(const wchar_t* path, int flags) {
    return ::_wopen(path, flags | _O_BINARY);
}
