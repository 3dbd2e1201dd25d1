// SPDX-License-Identifier: ISC
// Runs the real binary as a child process on files in a fresh directory.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <optional>
#include <poll.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const std::string usage = "Usage is quadtwirl infile outfile\n";
constexpr int exit_write_fail = 255;

struct Outcome {
    int status = -1; // the exit status, if the tool exited
    int signal = 0;  // the signal that ended it, if one did
    std::string out;
    std::string err;
};

struct Launch {
    std::string binary = QUADTWIRL_BINARY;
    std::vector<std::string> args;
    std::vector<std::string> wrapper; // a command that runs the tool, such as strace
    Bytes input;
    fs::path cwd;
    int out_fd = -1;
    bool ignore_sigpipe = false;
    std::optional<uid_t> user; // run as this user and its group of the same number
};

constexpr int could_not_switch_user = 125;

struct Piped {
    pid_t pid;
    int reader; // the read end of the tool's standard output
};

// Reads `fd` until its end or until `limit` bytes, handing each piece to
// `take`. False if the writer went quiet for `patience` first.
template <typename Take>
bool drain(int fd, std::uint64_t limit, Take take,
           std::chrono::seconds patience = std::chrono::seconds(30))
{
    std::vector<unsigned char> buffer(std::size_t{1} << 16);
    pollfd ready{fd, POLLIN, 0};
    for (std::uint64_t total = 0; total < limit;) {
        if (poll(&ready, 1, static_cast<int>(patience.count() * 1000)) != 1)
            return false;
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - total));
        const ssize_t got = read(fd, buffer.data(), want);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        take(buffer.data(), static_cast<std::size_t>(got));
        total += static_cast<std::size_t>(got);
    }
    return true;
}

// A file of `length` bytes that ends in `tail` and otherwise costs no disk space.
void write_sparse(const fs::path &path, std::uint64_t length, const Bytes &tail = {1})
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out.is_open()) << "cannot open " << path
                               << " for writing: " << std::strerror(errno);
    out.seekp(static_cast<std::streamoff>(length - tail.size()));
    out.write(reinterpret_cast<const char *>(tail.data()),
              static_cast<std::streamsize>(tail.size()));
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// What the manual page promises: each message as a pattern (its italic
// placeholders match any text) and each exit status.
struct Manual {
    std::vector<std::string> message_forms;
    std::vector<std::regex> messages;
    std::set<int> statuses;
};

// The words of a roff request line after the macro, double quotes grouping.
std::vector<std::string> roff_words(const std::string &line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    bool in_word = false;
    for (std::size_t i = line.find(' '); i != std::string::npos && i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (c == ' ' && !quoted) {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
        } else if (c == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
            word += '-';
            in_word = true;
            ++i;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word)
        words.push_back(word);
    return words;
}

Manual read_manual(const fs::path &page)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    Manual manual;
    std::ifstream in(page);
    std::string section;
    std::string line;
    bool tag_next = false;
    while (std::getline(in, line)) {
        if (line.rfind(".SH ", 0) == 0) {
            section = line.substr(4);
            continue;
        }
        if (line == ".TP") {
            tag_next = true;
            continue;
        }
        if (!tag_next)
            continue;
        tag_next = false;
        const std::vector<std::string> words = roff_words(line);
        if (section == "EXIT STATUS" && line.rfind(".B ", 0) == 0) {
            manual.statuses.insert(std::stoi(words.at(0)));
        } else if (section == "DIAGNOSTICS") {
            // .B is all literal; .BI alternates literal and placeholder.
            const bool alternating = line.rfind(".BI ", 0) == 0;
            std::string form;
            std::string pattern;
            for (std::size_t i = 0; i < words.size(); ++i) {
                const bool placeholder = alternating && i % 2 == 1;
                const std::string separator = i > 0 && !alternating ? " " : "";
                form += separator + words[i];
                pattern +=
                    separator + (placeholder ? std::string(".+")
                                             : std::regex_replace(words[i], special, R"(\$&)"));
            }
            manual.message_forms.push_back(form);
            manual.messages.emplace_back(pattern);
        }
    }
    return manual;
}

// Why strace cannot make a read fail here, or nothing if it can: it may be
// missing, or present but unable to trace (ptrace forbidden in a container,
// or a tracer already attached).
std::optional<std::string> strace_unusable()
{
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        return "needs strace (Debian package: strace)";
    if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0)
        return "strace is installed but cannot trace a process here";
    return std::nullopt;
}

// A command that runs the rest of the command line under strace, failing
// the `nth` of the system calls `calls` (such as "close") on `path` with the
// error named `error` (such as "EIO").
std::vector<std::string> failing(const std::string &calls, const std::string &path, int nth,
                                 const std::string &error)
{
    // LeakSanitizer, in a sanitizer build, cannot work under a tracer.
    return {"strace", "-qq",
            "-o",     "/dev/null",
            "-E",     "ASAN_OPTIONS=detect_leaks=0",
            "-P",     path,
            "-e",     "trace=" + calls,
            "-e",     "inject=" + calls + ":error=" + error + ":when=" + std::to_string(nth)};
}

// The `nth` read of `path` failing (readv too, which some C libraries read with).
std::vector<std::string> failing_read(const std::string &path, int nth,
                                      const std::string &error = "EIO")
{
    return failing("read,readv", path, nth, error);
}

// That `out`, what a run that failed part-way left, is a correct, non-empty
// prefix of the whole conversion of `in`, and shorter than it.
void expect_converted_prefix(const Bytes &in, const Bytes &out)
{
    const Bytes expected = expected_output(in);
    EXPECT_GT(out.size(), 0u);
    EXPECT_LT(out.size(), expected.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin()))
        << "the output is not a prefix of the conversion";
}

// A command that closes the descriptors in `closed` (such as "0 2") and then
// runs the rest of the command line; nothing if none is to be closed.
std::vector<std::string> closing_first(const std::string &closed)
{
    std::string redirections;
    std::istringstream fds(closed);
    for (std::string fd; fds >> fd;)
        redirections += " " + fd + "<&-";
    if (redirections.empty())
        return {};
    return {"sh", "-c", "exec" + redirections + " \"$@\"", "sh"};
}

class Cli : public testing::Test {
  protected:
    void SetUp() override
    {
        // Build machines point TMPDIR at a directory of their own.
        const char *tmpdir = std::getenv("TMPDIR");
        std::string name = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") +
                           "/quadtwirl-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(name.data())) << name << ": " << std::strerror(errno);
        dir = name;
    }

    // A test that stopped at a failed assertion may have left a child
    // running; it must not outlive the test.
    void TearDown() override
    {
        for (const pid_t pid : running) {
            kill_group(pid);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Starts the tool. Standard input is a pipe that already holds
    // `launch.input` and has no writer left, so the child reads it to its end
    // and the test never writes to a child that may have gone; standard output
    // goes to `launch.out_fd`, or like standard error to a capture file that
    // finish() reads.
    pid_t start(const Launch &launch) const
    {
        int feed[2];
        if (pipe2(feed, O_CLOEXEC) != 0)
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
        // A pipe holds 64 KiB, and nothing reads it yet.
        EXPECT_LT(launch.input.size(), 65536u);
        if (!launch.input.empty() && write(feed[1], launch.input.data(), launch.input.size()) !=
                                         static_cast<ssize_t>(launch.input.size()))
            ADD_FAILURE() << "write: " << std::strerror(errno);
        close(feed[1]);

        std::vector<std::string> words = launch.wrapper;
        const std::vector<std::string> emulated = emulator();
        words.insert(words.end(), emulated.begin(), emulated.end());
        words.push_back(launch.binary);
        words.insert(words.end(), launch.args.begin(), launch.args.end());
        std::vector<char *> argv;
        for (auto &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            dup2(feed[0], STDIN_FILENO);
            close(feed[0]);
            int out_fd = launch.out_fd;
            if (out_fd < 0)
                out_fd = open(capture("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err_fd = open(capture("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out_fd, STDOUT_FILENO);
            dup2(err_fd, STDERR_FILENO);
            if (launch.ignore_sigpipe)
                signal(SIGPIPE, SIG_IGN);
            if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0)
                _exit(126);
            if (launch.user && (setgroups(0, nullptr) != 0 || setgid(*launch.user) != 0 ||
                                setuid(*launch.user) != 0))
                _exit(could_not_switch_user);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(feed[0]);
        if (pid < 0)
            ADD_FAILURE() << "fork: " << std::strerror(errno);
        else
            running.push_back(pid);
        return pid;
    }

    // Waits for the child, and kills it if it outlives `limit`, so that a
    // tool that hangs fails the test instead of stopping the suite.
    Outcome finish(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(60)) const
    {
        Outcome result;
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
        if (const std::optional<int> wait_status = wait_within(pid, limit)) {
            if (WIFEXITED(*wait_status))
                result.status = WEXITSTATUS(*wait_status);
            else if (WIFSIGNALED(*wait_status))
                result.signal = WTERMSIG(*wait_status);
        }
        // Standard output was not captured when it went to a descriptor of the test's.
        if (fs::exists(capture("stdout")))
            result.out = read_text(capture("stdout"));
        result.err = read_text(capture("stderr"));
        fs::remove(capture("stdout"));
        fs::remove(capture("stderr"));
        return result;
    }

    // Starts the tool with its standard output a pipe, whose read end only
    // this process holds.
    Piped start_piped(Launch launch) const
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
        launch.out_fd = ends[1];
        const pid_t pid = start(launch);
        close(ends[1]);
        return {pid, ends[0]};
    }

    Outcome run(const std::vector<std::string> &args, const Bytes &input = {},
                const fs::path &cwd = {}) const
    {
        Launch launch;
        launch.args = args;
        launch.input = input;
        launch.cwd = cwd;
        return finish(start(launch));
    }

    // Converts `in` into a new file and checks the run was silent and clean.
    Bytes convert(const Bytes &in) const
    {
        write_file(dir / "in", in);
        const Outcome r = run({path("in"), path("out")});
        EXPECT_EQ(0, r.status);
        EXPECT_EQ("", r.err);
        EXPECT_EQ("", r.out);
        return read_file(dir / "out");
    }

    // Converts `in` under strace, which fails the tool's third read of it
    // with `error` (readv too, which some C libraries read with), and checks
    // the part-way failure: status 1 and an output that is a correct,
    // non-empty prefix of the whole conversion. The descriptors in `closed`
    // (such as "0 2") are closed as the tool starts. Returns its standard error.
    std::string check_read_fails_part_way(const Bytes &in, const std::string &closed,
                                          const std::string &error = "EIO") const
    {
        const std::string in_path = path("in");
        const std::string out_path = path("out");
        write_file(in_path, in);
        Launch launch;
        launch.wrapper = failing_read(in_path, 3, error);
        launch.args = {in_path, out_path};
        const std::vector<std::string> closing = closing_first(closed);
        launch.wrapper.insert(launch.wrapper.end(), closing.begin(), closing.end());
        const Outcome r = finish(start(launch));
        EXPECT_EQ(exit_refused, r.status);
        expect_converted_prefix(in, read_file(out_path));
        return r.err;
    }

    std::string path(const std::string &name) const
    {
        return (dir / name).string();
    }

    fs::path capture(const std::string &stream) const
    {
        return dir / ("." + stream);
    }

    fs::path dir;
    mutable std::vector<pid_t> running; // started, not yet waited for
};

TEST_F(Cli, WrongArgumentCountPrintsUsageAndTouchesNoFile)
{
    write_file(dir / "in", {1, 2, 3, 4});
    const std::vector<std::vector<std::string>> calls = {
        {}, {path("in")}, {path("in"), path("out"), path("extra")}};
    for (const auto &args : calls) {
        const Outcome r = run(args);
        EXPECT_EQ(exit_refused, r.status) << args.size() << " arguments";
        EXPECT_EQ(usage, r.err);
        EXPECT_EQ("", r.out);
        EXPECT_FALSE(fs::exists(dir / "out"));
        EXPECT_FALSE(fs::exists(dir / "extra"));
    }
}

TEST_F(Cli, MissingInputIsReportedAndLeavesExistingOutputAlone)
{
    const Bytes previous = {9, 9, 9, 9, 9};
    write_file(dir / "out", previous);

    const Outcome r = run({path("missing"), path("out")});
    EXPECT_EQ(exit_refused, r.status);
    EXPECT_EQ("fopen failed " + path("missing") + "\n", r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(previous, read_file(dir / "out"));
}

TEST_F(Cli, OutputThatCannotBeCreatedIsReported)
{
    write_file(dir / "in", {1, 2, 3, 4});
    const Outcome r = run({path("in"), path("no-such-dir/out")});
    EXPECT_EQ(exit_refused, r.status);
    EXPECT_EQ("fopen failed " + path("no-such-dir/out") + "\n", r.err);
    EXPECT_EQ("", r.out);
}

TEST_F(Cli, OutputThatIsTheInputIsRefusedAndKeepsItsContent)
{
    const Bytes content = pattern(1000);
    write_file(dir / "in", content);
    fs::create_hard_link(dir / "in", dir / "hard");
    fs::create_symlink(dir / "in", dir / "soft");

    for (const std::string &out : {path("in"), path("hard"), path("soft"), path("./in")}) {
        const Outcome r = run({path("in"), out});
        EXPECT_EQ(exit_refused, r.status) << out;
        EXPECT_EQ("same file " + out + "\n", r.err);
        EXPECT_EQ(content, read_file(dir / "in")) << out;
    }
}

TEST_F(Cli, DevicesOpenedTwiceAreNotTheSameFile)
{
    const Outcome r = run({"/dev/null", "/dev/null"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
}

TEST_F(Cli, DirectoryInputIsRefusedBeforeTheOutputIsTouched)
{
    // A directory opens for reading, but every read of it fails.
    fs::create_directory(dir / "folder");
    const Bytes previous = pattern(100);
    write_file(dir / "out", previous);

    const Outcome r = run({path("folder"), path("out")});
    EXPECT_EQ(exit_refused, r.status);
    EXPECT_EQ("fread failed " + path("folder") + ": " + std::strerror(EISDIR) + "\n", r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(previous, read_file(dir / "out"));
}

TEST_F(Cli, ReadThatFailsPartWayKeepsWhatWasConvertedAndGivesItsReason)
{
    if (const auto reason = strace_unusable())
        GTEST_SKIP() << *reason;
    const std::pair<const char *, int> errors[] = {{"EIO", EIO}, {"EINVAL", EINVAL}};
    for (const auto &[name, number] : errors) {
        SCOPED_TRACE(name);
        const std::string err = check_read_fails_part_way(pattern(1u << 20), "", name);
        EXPECT_EQ("fread failed " + path("in") + ": " + std::strerror(number) + "\n", err);
    }
}

// Each read of a file starts where a page starts, and all but the last end
// where one ends: a read that ended part-way through a page would have the
// next one read that page again, which costs the kernel more (the stream
// buffer's size is chosen to that end, and differs between C libraries).
TEST_F(Cli, ReadsTheInputInWholePages)
{
    if (const auto reason = strace_unusable())
        GTEST_SKIP() << *reason;
    const Bytes in = pattern((std::size_t{1} << 20) + 100);
    write_file(dir / "in", in);
    const std::string trace = (dir / "reads").string();
    Launch launch;
    // LeakSanitizer, in a sanitizer build, cannot work under a tracer.
    launch.wrapper = {"strace", "-qq",
                      "-o",     trace,
                      "-E",     "ASAN_OPTIONS=detect_leaks=0",
                      "-P",     path("in"),
                      "-e",     "trace=read,readv"};
    launch.args = {path("in"), path("out")};
    const Outcome r = finish(start(launch));
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(expected_output(in), read_file(dir / "out"));
    std::vector<long> sizes;
    std::istringstream lines(read_text(trace));
    const std::regex returned(R"(= (-?[0-9]+)$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, returned))
            sizes.push_back(std::stol(match[1]));
    }
    ASSERT_GE(sizes.size(), 3U) << read_text(trace);
    constexpr long page = 4096;
    long total = 0;
    for (std::size_t i = 0; i + 2 < sizes.size(); ++i) {
        EXPECT_EQ(0, sizes[i] % page) << "read " << i << " of " << sizes[i] << " bytes";
        total += sizes[i];
    }
    // The last delivers the rest, and the one after it the end of the file.
    EXPECT_EQ(static_cast<long>(in.size()), total + sizes[sizes.size() - 2]);
    EXPECT_EQ(0, sizes.back());
}

TEST_F(Cli, FailedCloseOfTheOutputIsReported)
{
    if (const auto reason = strace_unusable())
        GTEST_SKIP() << *reason;
    // Small enough to be flushed whole before the close, which then fails.
    const Bytes in = pattern(1030);
    write_file(dir / "in", in);
    Launch launch;
    launch.wrapper = failing("close", path("out"), 1, "EIO");
    launch.args = {path("in"), path("out")};
    const Outcome r = finish(start(launch));
    EXPECT_EQ(exit_write_fail, r.status);
    EXPECT_EQ("fclose failed " + path("out") + ": " + std::strerror(EIO) + "\n", r.err);
    EXPECT_EQ(expected_output(in), read_file(dir / "out"));
}

TEST_F(Cli, ClosedStandardStreamsNeverCarryAMessageIntoTheOutput)
{
    if (const auto reason = strace_unusable())
        GTEST_SKIP() << *reason;
    const Bytes in = pattern(1u << 20);
    // With 0 or 1 closed as well as 2, a file the tool opened could take
    // the number of standard error, and the failure message land in it.
    for (const std::string closed : {"0 2", "1 2", "0 1 2"}) {
        SCOPED_TRACE("closed: " + closed);
        const std::string err = check_read_fails_part_way(in, closed);
        EXPECT_EQ("", err);
    }
}

TEST_F(Cli, ClosedStandardStreamNamedAsAFileIsRefusedAndTouchesNothing)
{
    const Bytes in = pattern(1030);
    const Bytes previous = pattern(10);
    struct Case {
        std::string closed;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"0", {"/dev/stdin", path("out")}, exit_refused, "fopen failed /dev/stdin\n"},
        {"1", {path("in"), "/dev/stdout"}, exit_refused, "fopen failed /dev/stdout\n"},
        {"1", {path("in"), "/dev/fd/1"}, exit_refused, "fopen failed /dev/fd/1\n"},
        // The message has nowhere to go. An input that is not a regular
        // file may not stand in for the closed stream either: the pipe that
        // /dev/stdin names would be written to while it is read.
        {"2", {path("in"), "/dev/stderr"}, exit_refused, ""},
        {"2", {"/dev/stdin", "/dev/stderr"}, exit_refused, ""},
        {"2", {"/dev/null", "/dev/stderr"}, exit_refused, ""},
        // Named files convert whatever is closed.
        {"0 1 2", {path("in"), path("out")}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("closed: " + c.closed + ", output " + c.args[1]);
        write_file(dir / "in", in);
        write_file(dir / "out", previous);
        Launch launch;
        launch.wrapper = closing_first(c.closed);
        launch.args = c.args;
        launch.input = in;
        const Outcome r = finish(start(launch));
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.err, r.err);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(in, read_file(dir / "in"));
        EXPECT_EQ(c.status == 0 ? expected_output(in) : previous, read_file(dir / "out"));
    }
}

TEST_F(Cli, ReadThatFailsInsideAChunkIsReported)
{
    if (const auto reason = strace_unusable())
        GTEST_SKIP() << *reason;
    // A read of a pipe returns what has arrived: 700 bytes, or all 1000 if
    // the second part came in time. Either way the second read, which
    // fails, comes with part of a chunk already in the stream.
    const Bytes in = pattern(1000);
    const std::string fifo = path("fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600)) << std::strerror(errno);
    Launch launch;
    launch.wrapper = failing_read(fifo, 2);
    launch.args = {fifo, path("out")};
    const pid_t pid = start(launch);

    // The FIFO opens for writing once the tool has it open for reading.
    int writer = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(writer, 0) << "the tool never opened the FIFO: " << std::strerror(errno);
    // A reader of the test's own, which never reads, so that a write after
    // the tool has left raises no SIGPIPE.
    const int keeper = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(keeper, 0) << std::strerror(errno);
    for (const auto &[from, to] : {std::pair<std::size_t, std::size_t>{0, 700}, {700, 1000}})
        EXPECT_EQ(static_cast<ssize_t>(to - from), write(writer, in.data() + from, to - from))
            << std::strerror(errno);
    close(writer);

    const Outcome r = finish(pid);
    close(keeper);
    EXPECT_EQ(exit_refused, r.status);
    EXPECT_EQ("fread failed " + fifo + ": " + std::strerror(EIO) + "\n", r.err);
    expect_converted_prefix(in, read_file(dir / "out"));
}

// Why the tool cannot be run in a mount namespace of its own here, or the
// command that makes one: as root a mount namespace does, and an ordinary
// user needs a user namespace around it.
std::optional<std::vector<std::string>> mount_namespace()
{
    if (std::system("unshare --mount true >/dev/null 2>&1") == 0)
        return std::vector<std::string>{"unshare", "--mount"};
    if (std::system("unshare --map-root-user --mount true >/dev/null 2>&1") == 0)
        return std::vector<std::string>{"unshare", "--map-root-user", "--mount"};
    return std::nullopt;
}

TEST_F(Cli, SameInodeNumberOnAnotherFileSystemIsNotTheSameFile)
{
    const std::optional<std::vector<std::string>> unshare = mount_namespace();
    if (!unshare)
        GTEST_SKIP() << "cannot make a mount namespace here (unshare, user namespaces)";
    // Two fresh tmpfs number their first files alike. The output exists
    // already, so that the tool compares it with the input.
    constexpr int cannot_mount = 77;
    constexpr int numbers_differ = 78;
    const std::string script = R"sh(a=$1 b=$2 result=$3
        shift 3
        mount -t tmpfs quadtwirl-a "$a" && mount -t tmpfs quadtwirl-b "$b" || exit 77
        printf '\001\002\003\004\005' >"$a/in" && : >"$b/out" || exit 1
        [ "$(stat -c %d:%i "$a/in")" != "$(stat -c %d:%i "$b/out")" ] &&
            [ "$(stat -c %i "$a/in")" = "$(stat -c %i "$b/out")" ] || exit 78
        "$@" "$a/in" "$b/out"
        status=$?
        cat "$b/out" >"$result" && exit $status)sh";
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    Launch launch;
    launch.wrapper = *unshare;
    launch.wrapper.insert(launch.wrapper.end(),
                          {"sh", "-c", script, "sh", path("a"), path("b"), path("result")});
    const Outcome r = finish(start(launch));
    if (r.status == cannot_mount)
        GTEST_SKIP() << "tmpfs cannot be mounted here: " << r.err;
    if (r.status == numbers_differ)
        GTEST_SKIP() << "two fresh tmpfs gave their first files different inode numbers";
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ((Bytes{4, 3, 2, 1, 0, 0, 0, 5}), read_file(dir / "result"));
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUADTWIRL_TEST_ASAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define QUADTWIRL_TEST_ASAN 1
#endif

// Why memcheck cannot watch the tool in this build, or nothing if it may.
std::optional<std::string> memcheck_unusable()
{
#if defined(QUADTWIRL_TEST_ASAN)
    return "AddressSanitizer and memcheck cannot watch one process together";
#else
    if (!emulator().empty())
        return "the tool runs under an emulator";
    if (std::system("valgrind --version >/dev/null 2>&1") != 0)
        return "needs valgrind (Debian package: valgrind)";
    return std::nullopt;
#endif
}

const std::string memcheck[] = {"valgrind", "--quiet", "--error-exitcode=99",
                                "--track-origins=yes"};

TEST_F(Cli, NoOutputByteIsUninitialisedAtAnyLength)
{
    if (const auto reason = memcheck_unusable())
        GTEST_SKIP() << *reason;
    // valgrind may be installed and still unable to start this binary (one
    // built for another C library than the system's, say): it then never
    // reaches the tool's usage message, and says why.
    Launch probe;
    probe.wrapper.assign(std::begin(memcheck), std::end(memcheck));
    const Outcome started = finish(start(probe), std::chrono::seconds(120));
    if (started.err.find(usage) == std::string::npos)
        GTEST_SKIP() << "valgrind cannot run the tool here:\n" << started.err;
    // Short first chunks, whose pad bytes come from the buffer as it was
    // before any read, and 1- to 3-byte tails after full chunks.
    const std::size_t lengths[] = {1, 2, 3, 5, 6, 7, 4, 511, 512, 513, 514, 515, 1027, 4097};
    constexpr int memcheck_error = 99;
    for (const std::size_t length : lengths) {
        const Bytes in = pattern(length);
        write_file(dir / "in", in);
        Launch launch;
        launch.wrapper.assign(std::begin(memcheck), std::end(memcheck));
        launch.args = {path("in"), path("out")};
        const Outcome r = finish(start(launch), std::chrono::seconds(120));
        EXPECT_NE(memcheck_error, r.status) << length << " bytes:\n" << r.err;
        EXPECT_EQ(0, r.status) << length << " bytes";
        EXPECT_EQ("", r.err) << length << " bytes";
        EXPECT_EQ(expected_output(in), read_file(dir / "out")) << length << " bytes";
    }
}

TEST_F(Cli, FailedWriteIsReportedWithStatus255)
{
    struct Case {
        std::size_t length;
        std::string failing_call;
    };
    // A small output is held in the stream until the close; a large one
    // fails at a write long before.
    const Case cases[] = {{8, "fclose"}, {16u << 20, "fwrite"}};
    for (const Case &c : cases) {
        write_sparse(dir / "in", c.length);
        const Outcome r = run({path("in"), "/dev/full"});
        EXPECT_EQ(exit_write_fail, r.status) << c.length << " bytes";
        EXPECT_EQ(c.failing_call + " failed /dev/full: " + std::strerror(ENOSPC) + "\n", r.err);
    }
}

TEST_F(Cli, ConvertsEveryLengthAcrossChunkBoundaries)
{
    const std::size_t lengths[] = {0,    1,    2,    3,    4,    5,     7,     508,
                                   511,  512,  513,  514,  515,  516,   1023,  1024,
                                   1030, 1535, 1536, 1537, 4099, 65536, 100003};
    for (const std::size_t length : lengths) {
        const Bytes in = pattern(length);
        EXPECT_EQ(expected_output(in), convert(in)) << length << " bytes";
    }
}

TEST_F(Cli, ShortLastWordIsPaddedAsDocumented)
{
    struct Case {
        const char *what;
        Bytes in;
        Bytes tail; // the last bytes of the output
        std::size_t length;
    };
    Bytes long_in = pattern(514);
    const Bytes &b = long_in;
    const Case cases[] = {
        {"one word", {1, 2, 3, 4}, {4, 3, 2, 1}, 4},
        {"one byte, zero padded", {5}, {0, 0, 0, 5}, 4},
        {"three bytes, zero padded", {1, 2, 3, 4, 5, 6, 7}, {4, 3, 2, 1, 0, 7, 6, 5}, 8},
        {"two bytes after a chunk", long_in, {b[0], b[1], b[513], b[512]}, 516},
    };
    for (const Case &c : cases) {
        const Bytes out = convert(c.in);
        ASSERT_EQ(c.length, out.size()) << c.what;
        EXPECT_TRUE(std::equal(c.tail.rbegin(), c.tail.rend(), out.rbegin())) << c.what;
    }
}

TEST_F(Cli, SecondRunRestoresTheInput)
{
    for (const std::size_t length : {4096u, 1030u}) {
        const Bytes original = pattern(length);
        write_file(dir / "in", original);
        ASSERT_EQ(0, run({path("in"), path("once")}).status);
        ASSERT_EQ(0, run({path("once"), path("twice")}).status);
        const Bytes twice = read_file(dir / "twice");
        ASSERT_GE(twice.size(), original.size());
        EXPECT_TRUE(std::equal(original.begin(), original.end(), twice.begin())) << length;
        EXPECT_EQ((length + 3) / 4 * 4, twice.size());
    }
}

TEST_F(Cli, ExistingLongerOutputIsReplaced)
{
    write_file(dir / "out", pattern(3000));
    write_file(dir / "in", {1, 2, 3, 4});
    ASSERT_EQ(0, run({path("in"), path("out")}).status);
    EXPECT_EQ((Bytes{4, 3, 2, 1}), read_file(dir / "out"));
}

TEST_F(Cli, DashIsAnOrdinaryFileName)
{
    write_file(dir / "-", {1, 2, 3, 4});
    Outcome r = run({"-", "out"}, {9, 9, 9, 9}, dir);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ((Bytes{4, 3, 2, 1}), read_file(dir / "out"));

    r = run({"out", "-"}, {}, dir);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ((Bytes{1, 2, 3, 4}), read_file(dir / "-"));
}

TEST_F(Cli, StreamsFromAPipeWhenGivenStandardStreamPaths)
{
    const Bytes in = pattern(20000);
    const Outcome r = run({"/dev/stdin", "/dev/stdout"}, in);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    const Bytes expected = expected_output(in);
    EXPECT_EQ(std::string(expected.begin(), expected.end()), r.out);
}

TEST_F(Cli, ReaderThatLeavesEarlyEndsTheRun)
{
    struct Case {
        bool ignore_sigpipe;
        int signal;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {false, SIGPIPE, -1, ""},
        {true, 0, exit_write_fail,
         "fwrite failed /dev/stdout: " + std::string(std::strerror(EPIPE)) + "\n"},
    };
    // Far more than a pipe holds, so the tool is still writing when the reader leaves.
    write_sparse(dir / "in", 16u << 20);
    for (const Case &c : cases) {
        Launch launch;
        launch.args = {path("in"), "/dev/stdout"};
        launch.ignore_sigpipe = c.ignore_sigpipe;
        const Piped child = start_piped(launch);
        EXPECT_TRUE(drain(child.reader, 10, [](const unsigned char *, std::size_t) {}));
        close(child.reader);

        const Outcome r = finish(child.pid, std::chrono::seconds(30));
        EXPECT_EQ(c.signal, r.signal) << "SIGPIPE ignored: " << c.ignore_sigpipe;
        EXPECT_EQ(c.status, r.status) << "SIGPIPE ignored: " << c.ignore_sigpipe;
        EXPECT_EQ(c.err, r.err);
    }
}

TEST_F(Cli, FifoOutputWaitsForItsReader)
{
    // Less than a pipe holds: a tool that did not wait could write it all
    // and exit before anyone read it.
    const Bytes in = pattern(4099);
    write_file(dir / "in", in);
    ASSERT_EQ(0, mkfifo(path("fifo").c_str(), 0600)) << std::strerror(errno);

    Launch launch;
    launch.args = {path("in"), path("fifo")};
    const pid_t pid = start(launch);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    Bytes out;
    const auto keep = [&out](const unsigned char *bytes, std::size_t n) {
        out.insert(out.end(), bytes, bytes + n);
    };
    EXPECT_TRUE(drain(reader, UINT64_MAX, keep, std::chrono::seconds(10)));
    close(reader);

    const Outcome r = finish(pid);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(expected_output(in), out);
}

TEST_F(Cli, WriteOnlyOutputIsConverted)
{
    const Bytes in = pattern(1030);
    write_file(dir / "in", in);
    write_file(dir / "out", pattern(10));
    Launch launch;
    launch.args = {path("in"), path("out")};
    // Permissions do not bind root, so the tool runs as nobody there, from a
    // copy that nobody can reach wherever the build directory is.
    if (geteuid() == 0) {
        constexpr uid_t nobody = 65534;
        launch.user = nobody;
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        ASSERT_EQ(0, chown(path("out").c_str(), nobody, nobody)) << std::strerror(errno);
        launch.binary = path("quadtwirl");
        fs::copy_file(QUADTWIRL_BINARY, launch.binary);
    }
    fs::permissions(path("out"), fs::perms::owner_write);

    const Outcome r = finish(start(launch));
    if (r.status == could_not_switch_user)
        GTEST_SKIP() << "running as root, and cannot run the tool as an unprivileged user";
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    // The test may be no more privileged than the tool was.
    fs::permissions(path("out"), fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(expected_output(in), read_file(dir / "out"));
}

TEST_F(Cli, InputPast4GiBConvertsThroughAPipe)
{
    // A 4 GiB hole, then a last chunk of 10 bytes: 3 words, the last padded
    // from the all-zero chunk before it.
    constexpr std::uint64_t hole = std::uint64_t{1} << 32;
    const Bytes tail = pattern(10);
    write_sparse(dir / "in", hole + tail.size(), tail);
    Bytes last_chunk(chunk_bytes, 0);
    last_chunk.insert(last_chunk.end(), tail.begin(), tail.end());
    const Bytes converted = expected_output(last_chunk);
    const Bytes expected_tail(converted.begin() + chunk_bytes, converted.end());

    Launch launch;
    launch.args = {path("in"), "/dev/stdout"};
    const Piped child = start_piped(launch);

    // The output is read as it streams by: its length, where its first
    // byte that is not zero lies, and its last bytes.
    std::uint64_t total = 0;
    std::uint64_t first_nonzero = UINT64_MAX;
    Bytes out_tail;
    const Bytes zeros(std::size_t{1} << 16, 0);
    const auto tail_size = static_cast<std::ptrdiff_t>(expected_tail.size());
    const auto check = [&](const unsigned char *bytes, std::size_t n) {
        const unsigned char *end = bytes + n;
        if (first_nonzero == UINT64_MAX && std::memcmp(bytes, zeros.data(), n) != 0) {
            const auto *found = std::find_if(bytes, end, [](unsigned char b) { return b != 0; });
            first_nonzero = total + static_cast<std::size_t>(found - bytes);
        }
        out_tail.insert(out_tail.end(), end - std::min<std::ptrdiff_t>(end - bytes, tail_size),
                        end);
        if (out_tail.size() > expected_tail.size())
            out_tail.erase(out_tail.begin(), out_tail.end() - tail_size);
        total += n;
    };
    EXPECT_TRUE(drain(child.reader, UINT64_MAX, check));
    close(child.reader);

    const Outcome r = finish(child.pid, std::chrono::seconds(600));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(hole + expected_tail.size(), total);
    EXPECT_GE(first_nonzero, hole);
    EXPECT_EQ(expected_tail, out_tail);
}

TEST_F(Cli, ManualPageDocumentsExactlyTheMessagesAndStatusesGiven)
{
    const Manual manual = read_manual(QUADTWIRL_MANPAGE);
    ASSERT_FALSE(manual.messages.empty());
    ASSERT_FALSE(manual.statuses.empty());

    write_file(dir / "in", pattern(8));
    write_sparse(dir / "big", 16u << 20);
    fs::create_directory(dir / "folder");
    const std::vector<std::vector<std::string>> calls = {
        {path("in"), path("out")},      {path("in")},
        {path("missing"), path("out")}, {path("in"), path("no-such-dir/out")},
        {path("in"), path("in")},       {path("folder"), path("out")},
        {path("in"), "/dev/full"},      {path("big"), "/dev/full"},
    };
    std::set<int> statuses_given;
    std::vector<bool> message_given(manual.messages.size());
    for (const auto &args : calls) {
        const Outcome r = run(args);
        statuses_given.insert(r.status);
        EXPECT_EQ(1u, manual.statuses.count(r.status)) << "undocumented status " << r.status;
        if (r.err.empty())
            continue;
        ASSERT_EQ('\n', r.err.back());
        const std::string message = r.err.substr(0, r.err.size() - 1);
        ASSERT_EQ(std::string::npos, message.find('\n')) << "more than one line: " << r.err;
        int matches = 0;
        for (std::size_t i = 0; i < manual.messages.size(); ++i) {
            if (std::regex_match(message, manual.messages[i])) {
                message_given[i] = true;
                ++matches;
            }
        }
        EXPECT_EQ(1, matches) << "message not documented once: " << message;
    }
    for (const int status : manual.statuses)
        EXPECT_EQ(1u, statuses_given.count(status)) << "documented status never given: " << status;
    for (std::size_t i = 0; i < manual.messages.size(); ++i)
        EXPECT_TRUE(message_given[i])
            << "documented message never given: " << manual.message_forms[i];
}

} // namespace
