// SPDX-License-Identifier: ISC
#include "wordpass.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using Word = std::array<unsigned char, 4>;

struct SwapCase {
    Word in;
    Word out;
};

class Swap32 : public testing::TestWithParam<SwapCase> {};

TEST_P(Swap32, ReversesInPlaceAtAnyAddressAndUndoesItself)
{
    // An odd offset shows that the word needs no alignment.
    unsigned char bytes[8] = {};
    unsigned char *word = bytes + 1;
    std::memcpy(word, GetParam().in.data(), 4);

    swap32(word);
    EXPECT_EQ(0, std::memcmp(word, GetParam().out.data(), 4));
    swap32(word);
    EXPECT_EQ(0, std::memcmp(word, GetParam().in.data(), 4));
    EXPECT_EQ(0, bytes[0]);
    EXPECT_EQ(0, bytes[5]);
}

INSTANTIATE_TEST_SUITE_P(
    Words, Swap32,
    testing::Values(SwapCase{{0x01, 0x02, 0x03, 0x04}, {0x04, 0x03, 0x02, 0x01}},
                    SwapCase{{0x0A, 0x0B, 0x0B, 0x0A}, {0x0A, 0x0B, 0x0B, 0x0A}},
                    SwapCase{{0xFF, 0x00, 0x80, 0x7F}, {0x7F, 0x80, 0x00, 0xFF}}));

struct RoundCase {
    std::int32_t n;
    std::int32_t m;
};

class SwapChunk : public testing::TestWithParam<RoundCase> {};

TEST_P(SwapChunk, ReversesWholeWordsUpToRoundedCountAndNothingBeyond)
{
    unsigned char before[chunk_size];
    for (std::int32_t i = 0; i < chunk_size; ++i)
        before[i] = static_cast<unsigned char>(i * 7 + 3);
    unsigned char chunk[chunk_size];
    std::memcpy(chunk, before, sizeof chunk);

    ASSERT_EQ(GetParam().m, swapchunk(chunk, GetParam().n));

    for (std::int32_t i = 0; i < chunk_size; ++i) {
        const std::int32_t source = i < GetParam().m ? i / 4 * 4 + 3 - i % 4 : i;
        ASSERT_EQ(before[source], chunk[i]) << "at byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(ByteCounts, SwapChunk,
                         testing::Values(RoundCase{0, 0}, RoundCase{1, 4}, RoundCase{2, 4},
                                         RoundCase{3, 4}, RoundCase{4, 4}, RoundCase{5, 8},
                                         RoundCase{8, 8}, RoundCase{255, 256}, RoundCase{508, 508},
                                         RoundCase{509, 512}, RoundCase{511, 512},
                                         RoundCase{512, 512}),
                         [](const testing::TestParamInfo<RoundCase> &param_info) {
                             return "n" + std::to_string(param_info.param.n);
                         });

TEST(SwapChunkPadding, ShortReadIsCompletedByWhatThePreviousChunkLeft)
{
    // The previous chunk left W0 W1 W2 W3 at the front; the next read
    // delivers only X0 X1 over it.
    unsigned char chunk[chunk_size] = {0xA0, 0xA1, 0xA2, 0xA3};
    chunk[0] = 0x10;
    chunk[1] = 0x11;

    ASSERT_EQ(4, swapchunk(chunk, 2));
    const unsigned char expected[4] = {0xA3, 0xA2, 0x11, 0x10};
    EXPECT_EQ(0, std::memcmp(chunk, expected, 4));
}

} // namespace
