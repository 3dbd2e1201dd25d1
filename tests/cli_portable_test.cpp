// SPDX-License-Identifier: ISC
// The real binary as a child process, on every system the tool builds for,
// Windows included: binary data, the refusal to overwrite the input, and the
// messages.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the wide `words` with standard output and error in the two files,
// and waits for it; one that runs past the time limit is ended and fails.
// The command line is wide, so that every name reaches the tool exactly as
// it is given here, even one that is not valid UTF-16.
int run_wide_command(const std::vector<std::wstring> &words, const fs::path &out,
                     const fs::path &err)
{
    std::wstring command_line;
    for (const std::wstring &word : words)
        command_line += (command_line.empty() ? L"\"" : L" \"") + word + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritable_file(out);
    startup.hStdError = inheritable_file(err);
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process) != 0;
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    if (!started) {
        ADD_FAILURE() << "cannot start " << fs::path(words[0]).u8string() << ": error "
                      << GetLastError();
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

// `words` in UTF-8.
int run_command(const std::vector<std::string> &words, const fs::path &out, const fs::path &err)
{
    std::vector<std::wstring> wide;
    for (const std::string &word : words)
        wide.push_back(fs::u8path(word).wstring());
    return run_wide_command(wide, out, err);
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

    // A name in the test's directory, in UTF-8 on every system.
    std::string path(const std::string &name) const
    {
        return file(name).u8string();
    }

    fs::path file(const std::string &name) const
    {
        return dir / fs::u8path(name);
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

// Names that Windows' Western code page (1252) lacks a character of, each
// with the look-alike that the code page's best fit makes of it: a tool that
// takes its arguments in that code page opens the look-alike instead.
struct LookAlike {
    std::string name;
    std::string look_alike;
};
const LookAlike look_alikes[] = {
    {"Łódź.bin", "Lódz.bin"},
    {"a／b.bin", "a\\b.bin"}, // a fullwidth solidus, and a folder on Windows
};

TEST_F(PortableCli, NameWithALookAlikeReachesTheFileNamedInEitherRole)
{
    const Bytes named = binary_bytes(1000);
    const Bytes other = pattern(700);
    for (const LookAlike &pair : look_alikes) {
        fs::create_directories(file(pair.look_alike).parent_path());
        write_file(file(pair.name), named);
        write_file(file(pair.look_alike), other);

        const Outcome read = run({path(pair.name), path("out")});
        EXPECT_EQ(0, read.status) << pair.name;
        EXPECT_EQ("", read.err);
        EXPECT_EQ(expected_output(named), read_file(dir / "out")) << pair.name << " as input";

        write_file(dir / "in", named);
        const Outcome written = run({path("in"), path(pair.name)});
        EXPECT_EQ(0, written.status) << pair.name;
        EXPECT_EQ("", written.err);
        EXPECT_EQ(expected_output(named), read_file(file(pair.name))) << pair.name << " as output";
        EXPECT_EQ(other, read_file(file(pair.look_alike))) << pair.look_alike << " was touched";

        // Two files, however alike their names: not the same file.
        const Outcome both = run({path(pair.look_alike), path(pair.name)});
        EXPECT_EQ(0, both.status) << pair.look_alike << " " << pair.name;
        EXPECT_EQ("", both.err);
        EXPECT_EQ(expected_output(other), read_file(file(pair.name)));
        EXPECT_EQ(other, read_file(file(pair.look_alike)));
    }
}

TEST_F(PortableCli, NamesInAnyScriptAreConvertedRefusedWhenTwiceAndShownAsTyped)
{
    const std::string names[] = {"Кириллица.bin", "漢字と仮名.bin", "🐙 octopus.bin"};
    const Bytes content = binary_bytes(1027);
    for (const std::string &name : names) {
        write_file(file(name), content);
        const Outcome converted = run({path(name), path("out " + name)});
        EXPECT_EQ(0, converted.status) << name;
        EXPECT_EQ("", converted.err);
        EXPECT_EQ(expected_output(content), read_file(file("out " + name))) << name;

        const Outcome twice = run({path(name), path(name)});
        EXPECT_EQ(exit_refused, twice.status) << name;
        EXPECT_EQ("same file " + path(name) + line_end, twice.err);
        EXPECT_EQ(content, read_file(file(name))) << name;

        const Outcome missing = run({path("missing " + name), path("out")});
        EXPECT_EQ(exit_refused, missing.status) << name;
        EXPECT_EQ("fopen failed " + path("missing " + name) + line_end, missing.err);
    }
}

#if defined(_WIN32)
// A lone surrogate has no UTF-8 form. Shown with U+FFFD, the name must still
// be refused, not taken for the file that U+FFFD does name.
TEST_F(PortableCli, NameThatIsNotValidUtf16IsRefusedNotTakenForItsLookAlike)
{
    const Bytes content = binary_bytes(1000);
    const std::string replaced = "in\xEF\xBF\xBD.bin"; // in, U+FFFD, .bin
    write_file(file(replaced), content);
    const std::wstring broken = (dir / L"in\xD800.bin").wstring();
    const std::wstring out = (dir / L"out.bin").wstring();
    for (const auto &args :
         {std::vector<std::wstring>{broken, out}, std::vector<std::wstring>{out, broken}}) {
        std::vector<std::wstring> words;
        for (const std::string &word : emulator())
            words.push_back(fs::u8path(word).wstring());
        words.push_back(fs::u8path(QUADTWIRL_BINARY).wstring());
        words.insert(words.end(), args.begin(), args.end());
        const int status = run_wide_command(words, dir / ".stdout", dir / ".stderr");
        EXPECT_EQ(exit_refused, status);
        EXPECT_EQ("fopen failed " + path(replaced) + line_end, read_text(dir / ".stderr"));
        EXPECT_FALSE(fs::exists(dir / "out.bin"));
        EXPECT_EQ(content, read_file(file(replaced)));
    }
}

// Past MAX_PATH, the narrow file functions give up where the wide ones, and
// a name with the \\?\ prefix, still reach the file.
TEST_F(PortableCli, SameFileByALongPathAndByItsPrefixedFormIsRefused)
{
    const fs::path plain_dir = fs::absolute(dir).make_preferred();
    fs::path long_dir = plain_dir;
    for (char folder = 'a'; long_dir.native().size() < 300; ++folder)
        long_dir /= std::string(40, folder);
    const fs::path plain = long_dir / "in.bin";
    const fs::path prefixed = L"\\\\?\\" + plain.native();
    fs::create_directories(L"\\\\?\\" + long_dir.native());
    const Bytes content = binary_bytes(1000);
    write_file(prefixed, content);
    ASSERT_EQ(content, read_file(prefixed));

    const std::vector<std::string> orders[] = {{plain.u8string(), prefixed.u8string()},
                                               {prefixed.u8string(), plain.u8string()}};
    for (const auto &args : orders) {
        const Outcome r = run(args);
        EXPECT_EQ(exit_refused, r.status) << args[0] << " " << args[1];
        // Where Windows does not take long paths, the plain name cannot be
        // opened at all.
        EXPECT_TRUE(r.err == "same file " + args[1] + line_end ||
                    r.err == "fopen failed " + args[0] + line_end ||
                    r.err == "fopen failed " + args[1] + line_end)
            << r.err;
        EXPECT_EQ(content, read_file(prefixed)) << args[0] << " " << args[1];
    }
}
#endif

// The output fits in the stream's buffer, so that nothing is written before
// the last flush, which then fills the disk.
TEST_F(PortableCli, FullDiskAtTheLastFlushIsReported)
{
    const char *small_disk = std::getenv("QUADTWIRL_SMALL_DISK");
    if (small_disk == nullptr || *small_disk == '\0')
        GTEST_SKIP() << "QUADTWIRL_SMALL_DISK names no small file system; mounting one takes "
                        "root, and the gate mounts one where it may";
    fs::path disk = fs::u8path(small_disk);
#if defined(_WIN32)
    // A path of the machine that runs wine, whose drive Z: is that machine's root.
    if (small_disk[0] == '/')
        disk = fs::path("Z:" + std::string(small_disk)).make_preferred();
#endif
    constexpr std::size_t length = 100 * 1024;
    const fs::path out_dir = disk / dir.filename();
    ASSERT_TRUE(fs::create_directory(out_dir)) << out_dir;
    if (fs::space(out_dir).available >= length) {
        fs::remove(out_dir);
        GTEST_SKIP() << out_dir << " has room for " << length << " bytes";
    }
    const Bytes in = pattern(length);
    write_file(dir / "in", in);
    const std::string out = (out_dir / "out").u8string();
    const Outcome r = run({path("in"), out});
    std::error_code ignored;
    fs::remove_all(out_dir, ignored);
    EXPECT_EQ(255, r.status);
    const std::string failed = "fclose failed " + out + ": ";
    EXPECT_EQ(failed, r.err.substr(0, failed.size()));
    EXPECT_GE(r.err.size(), failed.size() + line_end.size());
    EXPECT_EQ(line_end, r.err.substr(r.err.size() - std::min(r.err.size(), line_end.size())));
}

} // namespace
