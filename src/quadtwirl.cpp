// SPDX-License-Identifier: ISC
// quadtwirl: copies a file with the bytes of every 32-bit word reversed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "platform.h"
#include "wordpass.h"

namespace {

constexpr int exit_refused = 1;      // nothing was converted, or the input failed
constexpr int exit_write_fail = 255; // the output may be incomplete

// Each stream moves data to and from the kernel in blocks this large, so a
// system call serves hundreds of chunks rather than eight. Page alignment
// lets the kernel copy whole pages.
constexpr std::size_t stream_buffer_size = std::size_t{128} * 1024;
alignas(4096) char in_stream_buffer[stream_buffer_size];
alignas(4096) char out_stream_buffer[stream_buffer_size];

[[noreturn]] void fail(int status, const char *what, const char *path, int err)
{
    report("%s failed %s: %s\n", what, path, std::strerror(err));
    std::exit(status);
}

void check_usage(int argc)
{
    if (argc != 3) {
        report("Usage is quadtwirl infile outfile\n");
        std::exit(exit_refused);
    }
}

std::FILE *open_stream(const char *path, const char *mode, char (&buffer)[stream_buffer_size],
                       std::size_t used)
{
    std::FILE *stream = open_file(path, mode);
    if (stream == nullptr) {
        report("fopen failed %s\n", path);
        std::exit(exit_refused);
    }
    // Should this fail, the stream keeps a buffer of its own: slower, no less correct.
    (void)std::setvbuf(stream, buffer, _IOFBF, used);
    unlock_stream(stream);
    return stream;
}

// Opening the output empties it, so every input that cannot be converted is
// refused before then: a directory, whose reads all fail, and the output
// itself, which would be destroyed before a byte of it was read. Only a
// regular file loses its content that way; a device or pipe named twice
// (/dev/null) is left alone.
void check_input(std::FILE *in, const char *in_path, const char *out_path)
{
    struct stat in_stat {};
    if (fstat(fileno(in), &in_stat) != 0)
        return;
    if (S_ISDIR(in_stat.st_mode))
        fail(exit_refused, "fread", in_path, EISDIR);
    if (S_ISREG(in_stat.st_mode) && names_open_file(in, in_stat, out_path)) {
        report("same file %s\n", out_path);
        std::exit(exit_refused);
    }
}

// The chunk is never cleared between reads: a short last chunk is padded with
// what the previous chunk left in it.
void copy_words(unsigned char (&chunk)[chunk_size], std::FILE *in, const char *in_path,
                std::FILE *out, const char *out_path)
{
    while (std::feof(in) == 0) {
        const auto n = static_cast<std::int32_t>(std::fread(chunk, 1, chunk_size, in));
        // Only a short read can be a failed one; a full read needs no check.
        if (n < chunk_size && std::ferror(in) != 0)
            fail(exit_refused, "fread", in_path, errno);
        const std::int32_t m = swapchunk(chunk, n);
        if (m != 0 && std::fwrite(chunk, static_cast<std::size_t>(m), 1, out) != 1)
            fail(exit_write_fail, "fwrite", out_path, errno);
    }
}

// A write the stream held back fails only now, as the last buffer is
// flushed. The flush is checked on its own, since not every C library's
// fclose reports one that failed (Windows' does not).
void close_output(std::FILE *out, const char *out_path)
{
    if (std::fflush(out) != 0 || std::fclose(out) != 0)
        fail(exit_write_fail, "fclose", out_path, errno);
}

} // namespace

int main(int argc, char *argv[])
{
    reserve_standard_descriptors();
    use_unicode_names(argc, argv);
    check_usage(argc);
    const char *in_path = argv[1];
    const char *out_path = argv[2];

    // Binary mode: where streams have a text mode (Windows), it would stop
    // at the first 0x1A byte and rewrite line ends.
    std::FILE *in = open_stream(in_path, "rb", in_stream_buffer,
                                read_buffer_size(sizeof in_stream_buffer, std::size_t{chunk_size}));
    check_input(in, in_path, out_path);
    // Write-only: a process that could read its own output pipe would never
    // see its reader leave, and would block for ever once the pipe was full.
    std::FILE *out = open_stream(out_path, "wb", out_stream_buffer, sizeof out_stream_buffer);

    // A short input is padded with zeros; the alignment keeps each vector
    // load of the word pass within one cache line.
    alignas(64) unsigned char chunk[chunk_size] = {};
    copy_words(chunk, in, in_path, out, out_path);

    (void)std::fclose(in); // read-only: nothing can be lost by a failed close
    close_output(out, out_path);
    return EXIT_SUCCESS;
}
