// SPDX-License-Identifier: ISC
// What both command-line tests need: test files, what the tool must make of
// them, and the command that starts it.
#ifndef QUADTWIRL_CLI_SUPPORT_H
#define QUADTWIRL_CLI_SUPPORT_H

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <csignal>
#include <sys/wait.h>
#include <thread>
#endif

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr std::size_t chunk_bytes = 512;
constexpr int exit_refused = 1;

// A file that cannot be read fails the test rather than reading as empty,
// which an expected empty output would not tell apart.
inline Bytes read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        ADD_FAILURE() << "cannot open " << path << " for reading: " << std::strerror(errno);
        return {};
    }
    Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        ADD_FAILURE() << "cannot read " << path;
    return bytes;
}

inline void write_file(const fs::path &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out.is_open()) << "cannot open " << path
                               << " for writing: " << std::strerror(errno);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

inline std::string read_text(const fs::path &path)
{
    const Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Deterministic bytes that differ from word to word and from chunk to chunk.
inline Bytes pattern(std::size_t length)
{
    Bytes bytes(length);
    std::uint32_t state = 2463534242u;
    for (auto &byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<unsigned char>(state);
    }
    return bytes;
}

// What the tool must write, worked out byte by byte from positions alone:
// output byte 4k+i is input byte 4k+3-i; a position past the end of the input
// is a pad byte, taken from the output one chunk earlier, or zero in the first
// chunk.
inline Bytes expected_output(const Bytes &in)
{
    Bytes out((in.size() + 3) / 4 * 4);
    for (std::size_t pos = 0; pos < out.size(); ++pos) {
        const std::size_t source = pos / 4 * 4 + 3 - pos % 4;
        if (source < in.size())
            out[pos] = in[source];
        else
            out[pos] = source >= chunk_bytes ? out[source - chunk_bytes] : 0;
    }
    return out;
}

// The command that runs a binary built for another machine, if there is one,
// such as "qemu-s390x -L /usr/s390x-linux-gnu".
inline std::vector<std::string> emulator()
{
    std::vector<std::string> words;
    std::istringstream command(QUADTWIRL_EMULATOR);
    for (std::string word; command >> word;)
        words.push_back(word);
    return words;
}

#if !defined(_WIN32)
// Every child leads a process group of its own, so that killing the group
// also ends what it started: the tool under strace, or under a shell.
inline void kill_group(pid_t pid)
{
    kill(-pid, SIGKILL);
    // One that has not yet made its group.
    kill(pid, SIGKILL);
}

// Waits for the child `pid`, and kills it if it outlives `limit`, so that a
// tool that hangs fails the test instead of stopping the suite. Its wait
// status, or nothing if it had to be killed.
inline std::optional<int> wait_within(pid_t pid, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int wait_status = 0;
    pid_t waited = 0;
    while ((waited = waitpid(pid, &wait_status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (waited != 0)
        return wait_status;
    kill_group(pid);
    waitpid(pid, &wait_status, 0);
    ADD_FAILURE() << "the tool was still running after " << limit.count() << " s";
    return std::nullopt;
}
#endif

#endif
