// SPDX-License-Identifier: ISC
// What the systems the tool runs on do differently, each behind one function.
#ifndef QUADTWIRL_PLATFORM_H
#define QUADTWIRL_PLATFORM_H

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#endif
#if __has_include(<stdio_ext.h>)
#include <stdio_ext.h>
#define QUADTWIRL_HAS_FSETLOCKING 1
#endif

// A file opened while descriptor 0, 1 or 2 is closed takes that number, and
// a message for standard error would then land in the output. An unconnected
// socket stands in for each closed one: a message written to it goes
// nowhere, and since a socket cannot be opened by name, naming the closed
// stream (/dev/stdout) fails to open as any missing file does, rather than
// reading or writing nothing and reporting success. Should no socket be had,
// the run ends there with status 1, before any file is touched. On POSIX
// systems only; Windows is left as it is.
inline void reserve_standard_descriptors()
{
#if !defined(_WIN32)
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        struct stat status {};
        if (fstat(fd, &status) == 0 || errno != EBADF)
            continue;
        // The lowest free number is taken, which is fd itself; the socket
        // stays open until the process ends.
        if (socket(AF_UNIX, SOCK_STREAM, 0) != fd)
            std::exit(EXIT_FAILURE);
    }
#endif
}

// The tool has one thread, so where the C library allows it (glibc, musl)
// a stream need not take its lock on every call.
inline void unlock_stream(std::FILE *stream)
{
#if defined(QUADTWIRL_HAS_FSETLOCKING)
    (void)__fsetlocking(stream, FSETLOCKING_BYCALLER);
#else
    (void)stream;
#endif
}

// Whether `out_path` names the regular file open as `in`, whose status is
// `in_stat`: by device and inode, or on Windows, where every inode number
// is 0, by volume serial number and file index.
inline bool names_open_file(std::FILE *in, const struct stat &in_stat, const char *out_path)
{
#if defined(_WIN32)
    (void)in_stat;
    // Opened for its attributes only: neither read nor written nor emptied.
    HANDLE out = CreateFileA(out_path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION in_info{};
    BY_HANDLE_FILE_INFORMATION out_info{};
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library hands handles out as integers.
    const auto in_handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in)));
    const bool same = GetFileInformationByHandle(in_handle, &in_info) != 0 &&
                      GetFileInformationByHandle(out, &out_info) != 0 &&
                      in_info.dwVolumeSerialNumber == out_info.dwVolumeSerialNumber &&
                      in_info.nFileIndexHigh == out_info.nFileIndexHigh &&
                      in_info.nFileIndexLow == out_info.nFileIndexLow;
    (void)CloseHandle(out);
    return same;
#else
    (void)in;
    struct stat out_stat {};
    return stat(out_path, &out_stat) == 0 && in_stat.st_dev == out_stat.st_dev &&
           in_stat.st_ino == out_stat.st_ino;
#endif
}

#endif
