// Read-only private mappings of a whole file, the one use the table reader makes of mmap, done
// with a Windows file mapping. The mapping keeps its own handle, so the descriptor may close.
#pragma once
#include <io.h>
#include <sys/types.h>
#include <windows.h>

#define PROT_READ 1
#define MAP_PRIVATE 2
#define MAP_FAILED (reinterpret_cast<void*>(-1))

inline void* mmap(void*, size_t length, int, int, int fd, off_t offset) {
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE || offset != 0) {
        errno = EBADF;
        return MAP_FAILED;
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) {
        errno = EACCES;
        return MAP_FAILED;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, length);
    CloseHandle(mapping);
    if (view == nullptr) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return view;
}

inline int munmap(void* address, size_t) {
    return UnmapViewOfFile(address) ? 0 : -1;
}
