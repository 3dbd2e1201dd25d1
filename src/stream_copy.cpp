// SPDX-License-Identifier: ISC
// The copy behind the streams of the static musl builds for x86. Each chunk
// is copied twice by the C library: out of the input stream's buffer and
// into the output stream's. musl copies with `rep movs`, whose start-up
// costs more than moving 512 bytes with vector loads and stores, and which
// made those builds slower than the glibc build. A static program that
// defines memcpy has its definition used by the C library too, so the
// program brings its own, in variants for the processor's vector
// registers (AVX2, SSE2 or none), one of which is chosen at the first copy.
//
// The C library may copy before it has set up the thread pointer: musl
// copies the program's thread-local data into place first, and only then
// points the thread register at it (this program has no such data, so it
// does not today). The stack protector reads its guard through that
// register, so nothing here may carry one: the build compiles this file
// with -fno-stack-protector, and the processor checks it calls are static,
// compiled again here with those flags rather than taken from another file.
#include "stream_copy.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#if defined(QUADTWIRL_OWN_MEMCPY) && (defined(__x86_64__) || defined(__i386__)) &&                 \
    defined(__clang__)
#include <cpuid.h>
#include <immintrin.h>

#include "wordpass.h"

// Loads and stores at any address, of a type that may alias any other.
typedef std::uint32_t unaligned_u32 __attribute__((aligned(1), may_alias));
typedef std::uint16_t unaligned_u16 __attribute__((aligned(1), may_alias));

namespace {

// Up to 3 bytes, then whole words: for processors without SSE2.
__attribute__((no_builtin)) void *stream_copy_words(void *dest, const void *src, std::size_t n)
{
    auto *to = static_cast<unsigned char *>(dest);
    const auto *from = static_cast<const unsigned char *>(src);
    for (; n >= 4; n -= 4, to += 4, from += 4)
        *reinterpret_cast<unaligned_u32 *>(to) = *reinterpret_cast<const unaligned_u32 *>(from);
    for (; n > 0; --n)
        *to++ = *from++;
    return dest;
}

// 64 bytes at a time in 16-byte registers, the rest in one 16-byte step
// or less that may overlap bytes already copied: a chunk is 8 rounds.
__attribute__((no_builtin, target("sse2"))) void *stream_copy_sse2(void *dest, const void *src,
                                                                   std::size_t n)
{
    auto *to = static_cast<unsigned char *>(dest);
    const auto *from = static_cast<const unsigned char *>(src);
    if (n >= 16) {
        for (; n >= 64; n -= 64, to += 64, from += 64) {
            const auto *in = reinterpret_cast<const __m128i *>(from);
            auto *out = reinterpret_cast<__m128i *>(to);
            const __m128i a = _mm_loadu_si128(in);
            const __m128i b = _mm_loadu_si128(in + 1);
            const __m128i c = _mm_loadu_si128(in + 2);
            const __m128i d = _mm_loadu_si128(in + 3);
            _mm_storeu_si128(out, a);
            _mm_storeu_si128(out + 1, b);
            _mm_storeu_si128(out + 2, c);
            _mm_storeu_si128(out + 3, d);
        }
        for (; n >= 16; n -= 16, to += 16, from += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
        if (n > 0)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + n - 16),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + n - 16)));
        return dest;
    }
    if (n >= 8) {
        // Two 8-byte halves that overlap where n < 16.
        const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from));
        const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from + n - 8));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to), head);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to + n - 8), tail);
    } else if (n >= 4) {
        const std::uint32_t head = *reinterpret_cast<const unaligned_u32 *>(from);
        const std::uint32_t tail = *reinterpret_cast<const unaligned_u32 *>(from + n - 4);
        *reinterpret_cast<unaligned_u32 *>(to) = head;
        *reinterpret_cast<unaligned_u32 *>(to + n - 4) = tail;
    } else if (n >= 2) {
        const std::uint16_t head = *reinterpret_cast<const unaligned_u16 *>(from);
        const std::uint16_t tail = *reinterpret_cast<const unaligned_u16 *>(from + n - 2);
        *reinterpret_cast<unaligned_u16 *>(to) = head;
        *reinterpret_cast<unaligned_u16 *>(to + n - 2) = tail;
    } else if (n == 1) {
        *to = *from;
    }
    return dest;
}

#if defined(QUADTWIRL_X86_64_VARIANTS)
// 128 bytes at a time in 32-byte registers, the rest as for SSE2 but in
// 32-byte steps; under 32 bytes, the SSE2 copy.
__attribute__((no_builtin, target("avx2"))) void *stream_copy_avx2(void *dest, const void *src,
                                                                   std::size_t n)
{
    if (n < 32)
        return stream_copy_sse2(dest, src, n);
    auto *to = static_cast<unsigned char *>(dest);
    const auto *from = static_cast<const unsigned char *>(src);
    for (; n >= 128; n -= 128, to += 128, from += 128) {
        const auto *in = reinterpret_cast<const __m256i *>(from);
        auto *out = reinterpret_cast<__m256i *>(to);
        const __m256i a = _mm256_loadu_si256(in);
        const __m256i b = _mm256_loadu_si256(in + 1);
        const __m256i c = _mm256_loadu_si256(in + 2);
        const __m256i d = _mm256_loadu_si256(in + 3);
        _mm256_storeu_si256(out, a);
        _mm256_storeu_si256(out + 1, b);
        _mm256_storeu_si256(out + 2, c);
        _mm256_storeu_si256(out + 3, d);
    }
    for (; n >= 32; n -= 32, to += 32, from += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from)));
    if (n > 0)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + n - 32),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + n - 32)));
    return dest;
}
#endif

bool processor_has_sse2()
{
#if defined(__x86_64__)
    return true;
#else
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & bit_SSE2) != 0;
#endif
}

constexpr bool every_x86_processor()
{
    return true;
}

void *stream_copy_choose(void *dest, const void *src, std::size_t n);

} // namespace

// Its length is declared beside the declaration, which must agree.
const stream_copy_variant stream_copy_variants[] = {
#if defined(QUADTWIRL_X86_64_VARIANTS)
    {"avx2", stream_copy_avx2, processor_has_avx2},
#endif
    {"sse2", stream_copy_sse2, processor_has_sse2},
    {"words", stream_copy_words, every_x86_processor},
};

// The C library copies before the program's constructors run, so the
// choice is made by the first copy, not before main.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
stream_copy_fn stream_copy_chosen = stream_copy_choose;

namespace {

void *stream_copy_choose(void *dest, const void *src, std::size_t n)
{
    const stream_copy_variant *best =
        std::find_if(std::begin(stream_copy_variants), std::end(stream_copy_variants),
                     [](const stream_copy_variant &variant) { return variant.runs_here(); });
    stream_copy_chosen = best != std::end(stream_copy_variants) ? best->copy : stream_copy_words;
    return stream_copy_chosen(dest, src, n);
}

} // namespace

// The C library finds these by name. musl's memmove shares code with its
// memcpy, and would bring that in beside this one, so it is replaced too;
// nothing it serves is hot, so it moves a byte at a time where the two
// areas overlap.
extern "C" void *memcpy(void *__restrict dest, const void *__restrict src, std::size_t n)
{
    return stream_copy_chosen(dest, src, n);
}

extern "C" __attribute__((no_builtin)) void *memmove(void *dest, const void *src, std::size_t n)
{
    auto *to = static_cast<unsigned char *>(dest);
    const auto *from = static_cast<const unsigned char *>(src);
    // Compared as numbers: the two may lie in different objects.
    const auto to_address = reinterpret_cast<std::uintptr_t>(to);
    const auto from_address = reinterpret_cast<std::uintptr_t>(from);
    if (to_address - from_address >= n && from_address - to_address >= n)
        return stream_copy_chosen(dest, src, n);
    if (to_address < from_address) {
        for (std::size_t i = 0; i < n; ++i)
            to[i] = from[i];
    } else {
        for (std::size_t i = n; i > 0; --i)
            to[i - 1] = from[i - 1];
    }
    return dest;
}
#endif
