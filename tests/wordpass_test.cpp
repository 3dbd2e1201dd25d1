// SPDX-License-Identifier: ISC
#include "wordpass.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>

// Test names and failure messages show a variant by its name.
void PrintTo(const wordpass_variant &variant, std::ostream *out)
{
    *out << variant.name;
}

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
                    SwapCase{{0xFF, 0x00, 0x80, 0x7F}, {0x7F, 0x80, 0x00, 0xFF}}),
    [](const testing::TestParamInfo<SwapCase> &param_info) {
        return "word" + std::to_string(param_info.index);
    });

// The byte-reversing builtin and the shifts that stand in for it where a
// compiler lacks one, each against the bytes reversed one by one: every
// byte value at every position, and each pair of neighbouring bytes.
TEST(ByteReversed, BuiltinAndShiftsAgreeWithReversedBytes)
{
    const auto reversed_bytes = [](std::uint32_t value) {
        std::uint32_t result = 0;
        for (int i = 0; i < 4; ++i)
            result |= (value >> (8 * i) & 0xFFU) << (8 * (3 - i));
        return result;
    };
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        for (int position = 0; position < 4; ++position) {
            const std::uint32_t one = byte << (8 * position);
            const std::uint32_t two = one | (byte ^ 0x5AU) << (8 * ((position + 1) % 4));
            for (const std::uint32_t value : {one, two, ~one, ~two}) {
                ASSERT_EQ(reversed_bytes(value), byte_reversed_by_shifts(value))
                    << std::hex << value;
                ASSERT_EQ(reversed_bytes(value), byte_reversed(value)) << std::hex << value;
            }
        }
    }
}

// Every variant of the word pass is called directly, whichever the program
// would choose; one this processor cannot run is skipped, by name.
void skip_unless_runs_here(const wordpass_variant &variant)
{
    if (!variant.runs_here())
        GTEST_SKIP() << "this processor cannot run the " << variant.name << " word pass";
}

std::string variant_name(const wordpass_variant &variant)
{
    return variant.name;
}

struct RoundCase {
    std::int32_t n;
    std::int32_t m;
};

class SwapChunk : public testing::TestWithParam<std::tuple<wordpass_variant, RoundCase>> {};

TEST_P(SwapChunk, ReversesWholeWordsUpToRoundedCountAndNothingBeyond)
{
    const auto &[variant, count] = GetParam();
    skip_unless_runs_here(variant);
    if (IsSkipped())
        return;
    unsigned char before[chunk_size];
    for (std::int32_t i = 0; i < chunk_size; ++i)
        before[i] = static_cast<unsigned char>(i * 7 + 3);
    unsigned char chunk[chunk_size];
    std::memcpy(chunk, before, sizeof chunk);

    ASSERT_EQ(count.m, variant.pass(chunk, count.n)) << variant.name;

    for (std::int32_t i = 0; i < chunk_size; ++i) {
        const std::int32_t source = i < count.m ? i / 4 * 4 + 3 - i % 4 : i;
        ASSERT_EQ(before[source], chunk[i]) << variant.name << ": at byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ByteCounts, SwapChunk,
    testing::Combine(testing::ValuesIn(wordpass_variants),
                     testing::Values(RoundCase{0, 0}, RoundCase{1, 4}, RoundCase{2, 4},
                                     RoundCase{3, 4}, RoundCase{4, 4}, RoundCase{5, 8},
                                     RoundCase{8, 8}, RoundCase{255, 256}, RoundCase{508, 508},
                                     RoundCase{509, 512}, RoundCase{511, 512},
                                     RoundCase{512, 512})),
    [](const testing::TestParamInfo<std::tuple<wordpass_variant, RoundCase>> &param_info) {
        return variant_name(std::get<0>(param_info.param)) + "_n" +
               std::to_string(std::get<1>(param_info.param).n);
    });

class SwapChunkPadding : public testing::TestWithParam<wordpass_variant> {};

TEST_P(SwapChunkPadding, ShortReadIsCompletedByWhatThePreviousChunkLeft)
{
    skip_unless_runs_here(GetParam());
    if (IsSkipped())
        return;
    // The previous chunk left W0 W1 W2 W3 at the front; the next read
    // delivers only X0 X1 over it.
    unsigned char chunk[chunk_size] = {0xA0, 0xA1, 0xA2, 0xA3};
    chunk[0] = 0x10;
    chunk[1] = 0x11;

    ASSERT_EQ(4, GetParam().pass(chunk, 2));
    const unsigned char expected[4] = {0xA3, 0xA2, 0x11, 0x10};
    EXPECT_EQ(0, std::memcmp(chunk, expected, 4));
}

INSTANTIATE_TEST_SUITE_P(Variants, SwapChunkPadding, testing::ValuesIn(wordpass_variants),
                         [](const testing::TestParamInfo<wordpass_variant> &param_info) {
                             return variant_name(param_info.param);
                         });

// Which variant a processor must get is known to whoever runs the tests on
// it (CI names it for each processor it emulates), not to the code that
// chooses; QUADTWIRL_EXPECTED_WORD_PASS names it.
TEST(WordPassChoice, IsTheVariantNamedForThisProcessor)
{
    const char *chosen = "none";
    for (const wordpass_variant &variant : wordpass_variants)
        if (variant.pass == chosen_wordpass)
            chosen = variant.name;
    RecordProperty("chosen", chosen);
    const char *expected = std::getenv("QUADTWIRL_EXPECTED_WORD_PASS");
    if (expected == nullptr || *expected == '\0')
        GTEST_SKIP() << "chosen here: " << chosen
                     << "; set QUADTWIRL_EXPECTED_WORD_PASS to the variant expected";
    EXPECT_STREQ(expected, chosen);
}

} // namespace
