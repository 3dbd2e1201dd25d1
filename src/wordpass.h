// SPDX-License-Identifier: ISC
// The word pass: reverses the four bytes of every 32-bit word of one chunk.
#ifndef QUADTWIRL_WORDPASS_H
#define QUADTWIRL_WORDPASS_H

#include <cstddef>
#include <cstdint>

constexpr std::int32_t chunk_size = 512;
constexpr std::int32_t word_size = 4;
static_assert(chunk_size % word_size == 0, "a chunk must hold whole words");

// Bytes are exchanged one at a time rather than loaded as a number, so the
// result is the same on either byte order and at any address.
constexpr void swap32(unsigned char *word)
{
    unsigned char outer = word[0];
    word[0] = word[3];
    word[3] = outer;
    unsigned char inner = word[1];
    word[1] = word[2];
    word[2] = inner;
}

constexpr void swap_words(unsigned char *chunk, std::int32_t words)
{
    for (std::int32_t k = 0; k < words; ++k)
        swap32(chunk + std::ptrdiff_t{k} * word_size);
}

// n rounded up to whole words: a partial last word counts as a whole one.
constexpr std::int32_t whole_words(std::int32_t n)
{
    return n % word_size != 0 ? n / word_size * word_size + word_size : n;
}

// Reverses every word among the first n bytes (0 <= n <= chunk_size) and
// returns n rounded up to whole words. The 1 to 3 bytes that complete a last
// partial word are not cleared: they keep what the buffer held before, which
// is how a short last chunk is padded. Bytes past the returned count are not
// touched.
//
// The clones let the loop run as byte shuffles on processors that have them
// while the default build still runs on any x86-64. They are chosen at start
// by an indirect function, which only glibc's loader resolves (__GLIBC__
// comes with <cstdint>), so musl, macOS and Windows get the portable loop.
// QUADTWIRL_NO_CLONES leaves only the portable loop, which the tests check on
// their own.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__GLIBC__) && !defined(QUADTWIRL_NO_CLONES)
__attribute__((target_clones("avx2", "ssse3", "default")))
#endif
inline std::int32_t
swapchunk(unsigned char (&chunk)[chunk_size], std::int32_t n)
{
    const std::int32_t m = whole_words(n);
    if (m == chunk_size) {
        // Fixed counts in groups of eight words: g++ and clang alike compile
        // each group to one 32-byte shuffle.
        constexpr std::int32_t group_words = 8;
        for (std::int32_t group = 0; group < chunk_size; group += group_words * word_size)
            swap_words(chunk + group, group_words);
    } else {
        swap_words(chunk, m / word_size);
    }
    return m;
}

#endif
