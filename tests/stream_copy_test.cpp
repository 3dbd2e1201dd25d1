// SPDX-License-Identifier: ISC
// The program's own memcpy: every variant against a byte-by-byte copy, the
// choice, and the memmove that comes with it. This program links it too, so GoogleTest's own copies
// and the C library's run through it as well.
#include "stream_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

void PrintTo(const stream_copy_variant &variant, std::ostream *out)
{
    *out << variant.name;
}

namespace {

class StreamCopy : public testing::TestWithParam<stream_copy_variant> {};

// Every length up to a few vector rounds, and around a chunk and a page,
// from and to every offset within 16 bytes: each path of the copy, each
// overlapping tail, and no byte written outside the destination.
TEST_P(StreamCopy, CopiesEveryLengthAtEveryAlignmentAndNothingElse)
{
    if (!GetParam().runs_here())
        GTEST_SKIP() << GetParam().name << " does not run on this processor";
    // The source's bytes follow a rule, so that what each destination byte
    // must be is computed, never copied: a loop that copies could itself be
    // compiled into a call of the copy under test.
    const auto byte_at = [](std::size_t i) {
        return static_cast<unsigned char>(i * 7 + i / 251 + 1);
    };
    constexpr std::size_t room = 4096 + 64;
    alignas(64) static std::array<unsigned char, room> source;
    alignas(64) static std::array<unsigned char, room> dest;
    for (std::size_t i = 0; i < room; ++i)
        source[i] = byte_at(i);
    constexpr unsigned char untouched = 0xEE;
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n < 150; ++n)
        lengths.push_back(n);
    for (std::size_t n : {255U, 256U, 257U, 511U, 512U, 513U, 1000U, 4095U, 4096U})
        lengths.push_back(n);
    for (std::size_t n : lengths) {
        for (std::size_t from = 0; from < 16; ++from) {
            for (std::size_t to = 0; to < 16; ++to) {
                dest.fill(untouched);
                void *result = GetParam().copy(dest.data() + to, source.data() + from, n);
                ASSERT_EQ(dest.data() + to, result);
                // Up to 32 bytes past the end: where an overlong store would land.
                for (std::size_t i = 0; i < std::min(room, to + n + 32); ++i) {
                    const bool inside = i >= to && i < to + n;
                    if (dest[i] != (inside ? byte_at(i - to + from) : untouched))
                        FAIL() << n << " bytes from offset " << from << " to " << to << ": byte "
                               << i << " is wrong";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, StreamCopy, testing::ValuesIn(stream_copy_variants),
                         [](const testing::TestParamInfo<stream_copy_variant> &param_info) {
                             return std::string(param_info.param.name);
                         });

// memmove, which this program's memcpy replaces too, within one buffer:
// forward, backward and apart, every length and distance up to a few
// vector widths.
TEST(StreamMove, MovesWithinOneBufferEitherWay)
{
    const auto byte_at = [](std::size_t i) { return static_cast<unsigned char>(i * 13 + 5); };
    constexpr std::size_t room = 256;
    std::array<unsigned char, room> bytes{};
    for (std::size_t n = 0; n <= 100; n += 3) {
        for (std::size_t from = 0; from < 72; from += 5) {
            for (std::size_t to = 0; to < 72; to += 7) {
                for (std::size_t i = 0; i < room; ++i)
                    bytes[i] = byte_at(i);
                ASSERT_EQ(bytes.data() + to, memmove(bytes.data() + to, bytes.data() + from, n));
                for (std::size_t i = 0; i < room; ++i) {
                    const bool inside = i >= to && i < to + n;
                    if (bytes[i] != byte_at(inside ? i - to + from : i))
                        FAIL() << n << " bytes from " << from << " to " << to << ": byte " << i
                               << " is wrong";
                }
            }
        }
    }
}

// The first copy chooses; by now the C library has copied many times. The
// best variant this processor runs, and the one named for it by whoever
// runs the tests (QUADTWIRL_EXPECTED_STREAM_COPY), as for the word pass.
TEST(StreamCopyChoice, IsTheBestVariantThatRunsHere)
{
    const stream_copy_variant *best = nullptr;
    const char *chosen = "none";
    for (const stream_copy_variant &variant : stream_copy_variants) {
        if (best == nullptr && variant.runs_here())
            best = &variant;
        if (variant.copy == stream_copy_chosen)
            chosen = variant.name;
    }
    ASSERT_NE(nullptr, best);
    EXPECT_STREQ(best->name, chosen);
    const char *expected = std::getenv("QUADTWIRL_EXPECTED_STREAM_COPY");
    if (expected == nullptr || *expected == '\0')
        GTEST_SKIP() << "chosen here: " << chosen
                     << "; set QUADTWIRL_EXPECTED_STREAM_COPY to the variant expected";
    EXPECT_STREQ(expected, chosen);
}

} // namespace
