/*
 * Pins down how seed text becomes 32-byte seeds: hex digits, decimal integers and comma-separated
 * lists with ranges. Single values are parsed to an optional that is empty on bad input, while the
 * list parsers throw std::invalid_argument. Expected seeds in the later tests are built with
 * seed_from_integer and parse_hex_seed, so those rest on the byte order checked first.
 */
#include <gtest/gtest.h>

#include "host/seed_text.h"
#include "tests/host/case_name.h"

namespace {

TEST(HexSeed, ReadsBothCasesByteZeroFirst) {
  const auto seed = host::parse_hex_seed("0aFF" + std::string(60, '0'));
  ASSERT_TRUE(seed);
  EXPECT_EQ((*seed)[0], 0x0a);
  EXPECT_EQ((*seed)[1], 0xff);
  EXPECT_EQ(host::seed_to_hex(*seed), "0aff" + std::string(60, '0'));
}

TEST(HexSeed, RefusesWrongLengthOrDigits) {
  // The "g" string has the full 64 characters, so only its digit can be the reason for refusal.
  for (const std::string& text :
       {std::string(63, '0'), std::string(65, '0'), "g" + std::string(63, '0'), std::string()})
    EXPECT_FALSE(host::parse_hex_seed(text)) << text;
}

TEST(IntegerSeed, IsLittleEndianInTheFirstEightBytes) {
  const host::Seed seed = host::seed_from_integer(0x0102030405060708ULL);
  // The lowest byte, 08, comes first; the other 24 bytes stay zero.
  EXPECT_EQ(host::seed_to_hex(seed), "0807060504030201" + std::string(48, '0'));
}

// One seed in either form; 64 digits are hex even when all are decimal.
TEST(EitherSeed, TakesHexOrAnInteger) {
  EXPECT_EQ(host::parse_seed("42"), host::seed_from_integer(42));
  EXPECT_EQ(host::parse_seed("18446744073709551615"), host::seed_from_integer(UINT64_MAX));
  // Read as hex, the final 1 lands in byte 31; read as the integer 1 it would land in byte 0.
  EXPECT_EQ(host::parse_seed(std::string(63, '0') + "1"), host::parse_hex_seed(std::string(63, '0') + "1"));
  for (const char* text : {"", "-1", "18446744073709551616", "0x2a", "4 2"})
    EXPECT_FALSE(host::parse_seed(text)) << text;
}

struct SeedList {
  const char* name;
  friend void PrintTo(const SeedList& row, std::ostream* out) { *out << row.name; }
  const char* text;
  std::vector<uint64_t> indices;  // integer seeds expected, in order
};

const SeedList lists[] = {
    {"range is inclusive", "0..2", {0, 1, 2}},
    {"single", "7", {7}},
    {"range of one", "4..4", {4}},
    {"mixed", "9,1..2", {9, 1, 2}},
};

class SeedLists : public testing::TestWithParam<SeedList> {};

TEST_P(SeedLists, ExpandInOrder) {
  const auto seeds = host::parse_seed_list(GetParam().text);
  // Stops here on a mismatch, since the loop indexes both lists by the same i.
  ASSERT_EQ(seeds.size(), GetParam().indices.size());
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    EXPECT_EQ(seeds[i].index, GetParam().indices[i]);
    EXPECT_EQ(seeds[i].seed, host::seed_from_integer(GetParam().indices[i]));
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, SeedLists, testing::ValuesIn(lists), satrun_test::CaseName());

TEST(SeedLists, TakeHexSeedsWithoutIndex) {
  const auto seeds = host::parse_seed_list(std::string(64, 'f'));
  ASSERT_EQ(seeds.size(), 1u);
  EXPECT_FALSE(seeds[0].index);
  EXPECT_EQ(seeds[0].seed[31], 0xff);
}

TEST(SeedLists, RefuseMalformedTerms) {
  // The last range is well formed but would expand to 100,000,000,001 seeds.
  for (const char* text : {"", "3..1", "x", "1..", "..2", "1,,2", "-1", "0..99999999999"})
    EXPECT_THROW(host::parse_seed_list(text), std::invalid_argument) << text;
}

TEST(UnsignedText, StopsAtTheTopOf64Bits) {
  EXPECT_EQ(host::parse_unsigned("18446744073709551615"), UINT64_MAX);
  EXPECT_FALSE(host::parse_unsigned("18446744073709551616"));
  EXPECT_FALSE(host::parse_unsigned("+1"));
  // The limit is inclusive: 300 passes and 301 throws.
  EXPECT_EQ(host::parse_unsigned_list("1,20,300", 300), (std::vector<uint64_t>{1, 20, 300}));
  EXPECT_THROW(host::parse_unsigned_list("1,301", 300), std::invalid_argument);
}

}  // namespace
