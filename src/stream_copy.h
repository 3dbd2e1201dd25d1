// SPDX-License-Identifier: ISC
// The copy behind the streams of the static musl builds for x86
// (stream_copy.cpp, linked only into those builds): its variants and the
// one chosen, for the tests.
#ifndef QUADTWIRL_STREAM_COPY_H
#define QUADTWIRL_STREAM_COPY_H

#include <cstddef>

using stream_copy_fn = void *(*)(void *, const void *, std::size_t);

// A variant, and whether this processor can run it.
struct stream_copy_variant {
    const char *name;
    stream_copy_fn copy;
    bool (*runs_here)();
};

// AVX2, SSE2 and whole words on x86-64; SSE2 and whole words on x86.
#if defined(__x86_64__)
constexpr std::size_t stream_copy_variant_count = 3;
#else
constexpr std::size_t stream_copy_variant_count = 2;
#endif

// Best first.
extern const stream_copy_variant stream_copy_variants[stream_copy_variant_count];

// The variant that serves every copy, once the first has chosen it.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
extern stream_copy_fn stream_copy_chosen;

#endif
