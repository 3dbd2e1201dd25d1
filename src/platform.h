// SPDX-License-Identifier: ISC
// What the systems the tool runs on do differently, each behind one function.
#ifndef QUADTWIRL_PLATFORM_H
#define QUADTWIRL_PLATFORM_H

#include <cstdarg>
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
// After windows.h, which it needs.
#include <shellapi.h>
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

// The helpers that keep a buffer are static, not merely inline: the
// buffers of an inline function are shared by the whole program, which
// MinGW stores in the file as zeros (over 300 KB) instead of leaving them
// to be allocated at start (.bss).

#if defined(_WIN32)
// The longest name Windows handles, in UTF-16 code units, and the most
// UTF-8 bytes such a name can take.
constexpr int longest_wide_name = 32768;
constexpr int longest_utf8_name = 3 * longest_wide_name;

// The wide form of a name held in UTF-8, or nullptr if it has none. The
// text stays valid until the next call.
static inline const wchar_t *wide_name(const char *utf8)
{
    static wchar_t wide[longest_wide_name];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide, longest_wide_name) == 0)
        return nullptr;
    return wide;
}
#endif

// Writes one message to standard error. Messages name files in UTF-8 on
// every system; a Windows console is given the text as UTF-16, since the C
// library would show each byte as a character of the ANSI code page.
// NOLINTNEXTLINE(cert-dcl50-cpp): printf's own form, so that the compiler checks every format.
[[gnu::format(printf, 1, 2)]] static inline void report(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
#if defined(_WIN32)
    static char text[longest_utf8_name + 256];
    (void)std::vsnprintf(text, sizeof text, format, args);
    HANDLE error_handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD console_mode = 0;
    constexpr int longest_wide_message = longest_wide_name + 256;
    static wchar_t wide[longest_wide_message];
    int length = 0;
    if (GetConsoleMode(error_handle, &console_mode) != 0)
        length = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, longest_wide_message);
    if (length > 1) {
        // length counts the terminating null; the line ends in CR LF.
        DWORD written = 0;
        const bool line = wide[length - 2] == L'\n';
        (void)WriteConsoleW(error_handle, wide, static_cast<DWORD>(length - (line ? 2 : 1)),
                            &written, nullptr);
        if (line)
            (void)WriteConsoleW(error_handle, L"\r\n", 2, &written, nullptr);
    } else {
        (void)std::fputs(text, stderr);
    }
#else
    (void)std::vfprintf(stderr, format, args);
#endif
    va_end(args);
}

// Windows hands `main` its arguments in the ANSI code page, in which a
// character the page lacks becomes a look-alike (Ł becomes L, ／ a slash)
// or a question mark, so that another file, or none, would be opened. There
// the arguments are taken again from the wide command line, in UTF-8, which
// `open_file` and `names_open_file` turn back into the very same wide names
// and the messages show as typed. A name that is not valid UTF-16 has no
// UTF-8 form and is refused. Elsewhere the arguments are the file names already.
static inline void use_unicode_names(int &argc, char **&argv)
{
#if defined(_WIN32)
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        report("CommandLineToArgvW failed\n");
        std::exit(EXIT_FAILURE);
    }
    // The whole command line is at most one longest name, so both paths fit.
    static char text[longest_utf8_name];
    static char *names[4] = {};
    int used = 0;
    for (int i = 1; i < count && i <= 2; ++i) {
        const int length =
            WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide[i], -1, text + used,
                                longest_utf8_name - used, nullptr, nullptr);
        if (length == 0) {
            // Shown with U+FFFD where the name is broken.
            (void)WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text, longest_utf8_name, nullptr,
                                      nullptr);
            report("fopen failed %s\n", text);
            std::exit(EXIT_FAILURE);
        }
        names[i] = text + used;
        used += length;
    }
    (void)LocalFree(wide);
    names[0] = argv[0];
    argc = count;
    argv = names;
#else
    (void)argc;
    (void)argv;
#endif
}

// `std::fopen`, by a name in UTF-8 on Windows.
inline std::FILE *open_file(const char *path, const char *mode)
{
#if defined(_WIN32)
    const wchar_t *wide_path = wide_name(path);
    if (wide_path == nullptr)
        return nullptr;
    wchar_t wide_mode[4] = {};
    for (int i = 0; i < 3 && mode[i] != '\0'; ++i)
        wide_mode[i] = static_cast<wchar_t>(mode[i]);
    return _wfopen(wide_path, wide_mode);
#else
    return std::fopen(path, mode);
#endif
}

// How much of `room` bytes to hand setvbuf for a stream that is read
// `chunk` bytes at a time, so that every read the stream makes of the file
// ends on a page boundary as it began on one. glibc reads whole buffers.
// musl keeps 8 bytes of the buffer for ungetc, and when the buffer is empty
// it reads one byte less than the caller asked straight into the caller's
// memory, then the buffer's worth: with all 128 KiB every read would end 503
// bytes into a page and the next read that page again, which the kernel
// counts as a second use and answers by moving the page to its active list
// under a lock (a fifth of the run's time, reading 1 GiB from tmpfs).
constexpr std::size_t read_buffer_size(std::size_t room, std::size_t chunk)
{
#if defined(__linux__) && !defined(__GLIBC__)
    constexpr std::size_t kept_for_ungetc = 8;
    return room - (chunk - 1) + kept_for_ungetc;
#else
    (void)chunk;
    return room;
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
    // Opened for its attributes only: neither read nor written nor emptied,
    // and by the same wide name that `open_file` will open.
    const wchar_t *wide_out = wide_name(out_path);
    HANDLE out =
        wide_out == nullptr
            ? INVALID_HANDLE_VALUE
            : CreateFileW(wide_out, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return false;
        // An output that exists but cannot be looked at cannot be told
        // from the input, and opening it would empty it: it is refused as
        // one that cannot be opened.
        report("fopen failed %s\n", out_path);
        std::exit(EXIT_FAILURE);
    }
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
