// SPDX-License-Identifier: ISC
// The word pass: reverses the four bytes of every 32-bit word of one chunk.
#ifndef QUADTWIRL_WORDPASS_H
#define QUADTWIRL_WORDPASS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

// On x86-64 the pass comes in variants for the processor's vector
// extensions, one of which is chosen as the program starts. Elsewhere the
// compiler's own choice of instructions serves every processor of the target.
#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#define QUADTWIRL_X86_64_VARIANTS 1
#endif

constexpr std::int32_t chunk_size = 512;
constexpr std::int32_t word_size = 4;
static_assert(chunk_size % word_size == 0, "a chunk must hold whole words");

// For compilers without a byte-reversing builtin; tested on every build.
constexpr std::uint32_t byte_reversed_by_shifts(std::uint32_t value)
{
    return value >> 24 | (value >> 8 & 0xFF00U) | (value << 8 & 0xFF0000U) | value << 24;
}

constexpr std::uint32_t byte_reversed(std::uint32_t value)
{
#if defined(__GNUC__)
    return __builtin_bswap32(value);
#else
    return byte_reversed_by_shifts(value);
#endif
}

// The word is loaded as a number, reversed and stored again. Its bytes come
// out reversed whichever order the machine loads them in, so the result is
// the same on either byte order, and memcpy lets the word lie at any
// address. Compilers make this one byte-reversing load, store or
// instruction (bswap, rev, lwbrx and stwbrx, lrv and strv), or a vector
// shuffle of many words at once.
inline void swap32(unsigned char *word)
{
    std::uint32_t value = 0;
    std::memcpy(&value, word, sizeof value);
    value = byte_reversed(value);
    std::memcpy(word, &value, sizeof value);
}

inline void swap_words(unsigned char *chunk, std::int32_t words)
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
// touched. Inlined into each variant, to be compiled for its instructions.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline std::int32_t
swap_chunk_words(unsigned char (&chunk)[chunk_size], std::int32_t n)
{
    const std::int32_t m = whole_words(n);
    if (m == chunk_size) {
        // Fixed counts in groups of eight words: g++ and clang alike compile
        // each group to one 32-byte shuffle where the processor has one, and
        // the groups to straight-line code.
        constexpr std::int32_t group_words = 8;
#if defined(__clang__)
#pragma clang loop unroll(full)
#elif defined(__GNUC__)
#pragma GCC unroll 16
#endif
        for (std::int32_t group = 0; group < chunk_size; group += group_words * word_size)
            swap_words(chunk + group, group_words);
    } else {
        swap_words(chunk, m / word_size);
    }
    return m;
}

using swapchunk_pass = std::int32_t (*)(unsigned char (&)[chunk_size], std::int32_t);

inline std::int32_t swapchunk_baseline(unsigned char (&chunk)[chunk_size], std::int32_t n)
{
    return swap_chunk_words(chunk, n);
}

// Each variant of the word pass, best first, and whether this processor
// can run it.
struct wordpass_variant {
    const char *name;
    swapchunk_pass pass;
    bool (*runs_here)();
};

constexpr bool every_processor()
{
    return true;
}

#if defined(QUADTWIRL_X86_64_VARIANTS)
__attribute__((target("avx2"))) inline std::int32_t
swapchunk_avx2(unsigned char (&chunk)[chunk_size], std::int32_t n)
{
    return swap_chunk_words(chunk, n);
}

__attribute__((target("ssse3"))) inline std::int32_t
swapchunk_ssse3(unsigned char (&chunk)[chunk_size], std::int32_t n)
{
    return swap_chunk_words(chunk, n);
}

inline bool processor_has_ssse3()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSSE3) != 0;
}

// AVX2 needs the processor's instructions and the system's saving of the
// 256-bit registers, which XGETBV reports. Static, so that each file that
// calls it compiles its own copy with its own flags: the stream copy calls
// it where no stack protector may run.
static inline bool processor_has_avx2()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0 ||
        (ecx & bit_AVX) == 0)
        return false;
    unsigned int saved_low = 0, saved_high = 0;
    __asm__("xgetbv" : "=a"(saved_low), "=d"(saved_high) : "c"(0));
    constexpr unsigned int sse_and_avx_state = 0x6;
    if ((saved_low & sse_and_avx_state) != sse_and_avx_state)
        return false;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_AVX2) != 0;
}

constexpr wordpass_variant wordpass_variants[] = {
    {"avx2", swapchunk_avx2, processor_has_avx2},
    {"ssse3", swapchunk_ssse3, processor_has_ssse3},
    {"baseline", swapchunk_baseline, every_processor},
};

inline swapchunk_pass best_wordpass()
{
    const wordpass_variant *best =
        std::find_if(std::begin(wordpass_variants), std::end(wordpass_variants),
                     [](const wordpass_variant &variant) { return variant.runs_here(); });
    return best != std::end(wordpass_variants) ? best->pass : swapchunk_baseline;
}

// Chosen before main runs, by each object that includes this header: the
// variable is not inline, so each has its own copy and initialiser (the
// program has one such object; a test may have several, which choose
// alike). Nothing here is marked noexcept, nor is the variable inline:
// either would have clang refer to the C++ runtime (for std::terminate or
// for a guard), and the tool would load that whole library at every start.
// Reading cpuid throws nothing.
// NOLINTNEXTLINE(cert-err58-cpp)
const swapchunk_pass chosen_wordpass = best_wordpass();

inline std::int32_t swapchunk(unsigned char (&chunk)[chunk_size], std::int32_t n)
{
    return chosen_wordpass(chunk, n);
}
#else
constexpr wordpass_variant wordpass_variants[] = {
    {"portable", swapchunk_baseline, every_processor},
};

constexpr swapchunk_pass chosen_wordpass = swapchunk_baseline;

inline std::int32_t swapchunk(unsigned char (&chunk)[chunk_size], std::int32_t n)
{
    return swap_chunk_words(chunk, n);
}
#endif

#endif
