// SPDX-License-Identifier: ISC
// The real binary as a child process, on every system the tool builds for,
// Windows included: binary data, the refusal to overwrite the input, and the
// messages.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#endif

namespace {

// Standard error is a text stream, which on Windows ends lines in CR LF.
#if defined(_WIN32)
const std::string line_end = "\r\n";
#else
const std::string line_end = "\n";
#endif

constexpr auto time_limit = std::chrono::seconds(60);

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

#if defined(_WIN32)
HANDLE inheritable_file(const fs::path &path)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts `words` with standard output and error in the two files, and
// waits for it; one that runs past the time limit is ended and fails.
int run_command(const std::vector<std::string> &words, const fs::path &out, const fs::path &err)
{
    std::string command_line;
    for (const std::string &word : words)
        command_line += (command_line.empty() ? "\"" : " \"") + word + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritable_file(out);
    startup.hStdError = inheritable_file(err);
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process) != 0;
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    if (!started) {
        ADD_FAILURE() << "cannot start " << command_line << ": error " << GetLastError();
        return -1;
    }
    const auto limit_ms = std::chrono::duration_cast<std::chrono::milliseconds>(time_limit);
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit_ms.count())) !=
        WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        ADD_FAILURE() << "the tool was still running after " << time_limit.count() << " s";
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(status);
}
#else
int run_command(const std::vector<std::string> &words, const fs::path &out, const fs::path &err)
{
    std::vector<std::string> copies = words;
    std::vector<char *> argv;
    for (std::string &word : copies)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A group of its own, so that a time-out ends the emulator's children too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << words[0] << ": " << std::strerror(spawned);
        return -1;
    }
    const std::optional<int> wait_status = wait_within(pid, time_limit);
    return wait_status && WIFEXITED(*wait_status) ? WEXITSTATUS(*wait_status) : -1;
}
#endif

class PortableCli : public testing::Test {
  protected:
    void SetUp() override
    {
        std::random_device seed;
        dir = fs::temp_directory_path() / ("quadtwirl-portable-" + std::to_string(seed()));
        ASSERT_TRUE(fs::create_directory(dir)) << dir;
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    Outcome run(const std::vector<std::string> &args) const
    {
        std::vector<std::string> words = emulator();
        words.push_back(QUADTWIRL_BINARY);
        words.insert(words.end(), args.begin(), args.end());
        Outcome r;
        r.status = run_command(words, dir / ".stdout", dir / ".stderr");
        r.out = read_text(dir / ".stdout");
        r.err = read_text(dir / ".stderr");
        return r;
    }

    std::string path(const std::string &name) const
    {
        return (dir / name).string();
    }

    fs::path dir;
};

// Bytes that a text-mode stream would change or stop at: every byte value,
// CR LF pairs within a chunk and across its edge, lone LFs and 0x1A (the
// end of a text file on Windows) just past the edge.
Bytes binary_bytes(std::size_t length)
{
    Bytes bytes = pattern(length);
    for (std::size_t i = 0; i < length && i < 256; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    for (std::size_t edge = chunk_bytes; edge + 2 <= length; edge += chunk_bytes) {
        const unsigned char around_edge[] = {'\r', '\n', '\n', '\r', '\n', 0x1A, 0x1A};
        for (std::size_t i = 0; i < sizeof around_edge; ++i)
            if (edge - 4 + i < length)
                bytes[edge - 4 + i] = around_edge[i];
    }
    if (length > 0)
        bytes[length - 1] = 0x1A;
    return bytes;
}

TEST_F(PortableCli, BinaryBytesPassExactlyAtEveryLength)
{
    const std::size_t lengths[] = {0, 1, 3, 4, 255, 256, 511, 512, 513, 514, 1024, 1027, 4101};
    for (const std::size_t length : lengths) {
        const Bytes in = binary_bytes(length);
        write_file(dir / "in", in);
        const Outcome r = run({path("in"), path("out")});
        EXPECT_EQ(0, r.status) << length << " bytes";
        EXPECT_EQ("", r.err) << length << " bytes";
        EXPECT_EQ("", r.out) << length << " bytes";
        EXPECT_EQ(expected_output(in), read_file(dir / "out")) << length << " bytes";
    }
}

TEST_F(PortableCli, OutputThatIsTheInputIsRefusedByEveryName)
{
    const Bytes content = binary_bytes(1000);
    write_file(dir / "in", content);
    fs::create_directory(dir / "sub");
    fs::create_hard_link(dir / "in", dir / "hard");
    const std::string names[] = {
        path("in"),
        (dir / "sub" / ".." / "in").string(), // another spelling
        path("hard"),
    };
    for (const std::string &out : names) {
        const Outcome r = run({path("in"), out});
        EXPECT_EQ(exit_refused, r.status) << out;
        EXPECT_EQ("same file " + out + line_end, r.err);
        EXPECT_EQ(content, read_file(dir / "in")) << out;
    }
}

TEST_F(PortableCli, CommandLineAndOpenFailuresAreReported)
{
    write_file(dir / "in", {1, 2, 3, 4});
    const std::string usage = "Usage is quadtwirl infile outfile" + line_end;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{}, usage},
        {{path("in")}, usage},
        {{path("in"), path("out"), path("extra")}, usage},
        {{path("missing"), path("out")}, "fopen failed " + path("missing") + line_end},
        {{path("in"), path("no-such-dir/out")},
         "fopen failed " + path("no-such-dir/out") + line_end},
    };
    for (const Case &c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(exit_refused, r.status) << c.args.size() << " arguments";
        EXPECT_EQ(c.err, r.err);
        EXPECT_EQ("", r.out);
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

} // namespace
