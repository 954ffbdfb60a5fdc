// The value forms of satrun's options, the "did you mean" hint and the one
// digest, in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "host/fnv1a.h"
#include "host/nearest_name.h"
#include "host/option_values.h"
#include "tests/host/case_name.h"

namespace {

struct Fuel {
  const char* name;
  friend void PrintTo(const Fuel& row, std::ostream* out) { *out << row.name; }
  const char* text;
  std::optional<int64_t> budget;  // nullopt: the module's own
};

// The first two rows are the exact ends of the signed 64-bit range. Leading zeros do not mean
// octal: "0010" is 10, not 8.
const Fuel fuels[] = {
    {"largest", "9223372036854775807", std::numeric_limits<int64_t>::max()},
    {"smallest", "-9223372036854775808", std::numeric_limits<int64_t>::min()},
    {"zero", "0", 0},
    {"negative zero", "-0", 0},
    {"leading zeros", "0010", 10},
    {"module's own", "module", std::nullopt},
};

class FuelText : public testing::TestWithParam<Fuel> {};

// The comparison is between optionals, so a budget of 0 stays distinct from no budget, which is
// what "module" gives.
TEST_P(FuelText, ReadsTheBudget) { EXPECT_EQ(host::parse_fuel(GetParam().text), GetParam().budget); }

INSTANTIATE_TEST_SUITE_P(Forms, FuelText, testing::ValuesIn(fuels), satrun_test::CaseName());

// Shares its name with the fixture above without a clash, because the parameterised suite is
// registered as Forms/FuelText.
TEST(FuelText, RefusesEverythingElse) {
  // Covers one step past each end of the range, and 2^64, which would wrap to 0 in unsigned 64-bit
  // arithmetic and look like a valid budget.
  for (const char* text : {"", "-", "+1", "9223372036854775808", "-9223372036854775809", "18446744073709551616", "0x10",
                           "1e9", " 1", "1 ", "Module", "1.0"})
    EXPECT_THROW(host::parse_fuel(text), std::invalid_argument) << text;
}

// Both bounds are inclusive: 1 and 5 pass for the range 1 to 5, while 0 and 6 throw. The full
// unsigned range is accepted as a range too.
TEST(CountText, HoldsToItsRange) {
  EXPECT_EQ(host::parse_count("1", 1, 5), 1u);
  EXPECT_EQ(host::parse_count("005", 1, 5), 5u);
  EXPECT_EQ(host::parse_count("18446744073709551615", 0, UINT64_MAX), UINT64_MAX);
  for (const char* text : {"0", "6", "-1", "18446744073709551616", "0x2", "", "2 "})
    EXPECT_THROW(host::parse_count(text, 1, 5), std::invalid_argument) << text;
  // The loop above already requires "-1" to throw, so this block checks only the wording, which
  // must quote both bounds and the text as typed.
  try {
    host::parse_count("-1", 1, 5);
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "expected an integer from 1 to 5, got '-1'");
  }
}

// The limit is 365 * 24 * 3600 = 31536000 seconds, itself accepted. Exponents are refused even
// where the value would fit, such as 2e3 for 2000. The accepted fractions are exact in binary, so
// plain equality holds.
TEST(SecondsText, TakesPositiveDecimalsUpToAYear) {
  EXPECT_EQ(host::parse_seconds("1"), 1.0);
  EXPECT_EQ(host::parse_seconds("0.25"), 0.25);
  EXPECT_EQ(host::parse_seconds(".5"), 0.5);
  EXPECT_EQ(host::parse_seconds("31536000"), 31536000.0);
  for (const char* text : {"0", "-1", "+1", "", ".", "1e", "1e+", "0x10", "inf", "nan", " 1", "1 ", "1..2", "31536001",
                           "1e400", "1e-400", "2e3", "1e-1", "1E2"})
    EXPECT_THROW(host::parse_seconds(text), std::invalid_argument) << text;
}

// A module named without a folder is the file in the current folder, never
// a name for the loader to look up along its search path.
TEST(ModuleFile, ABareNameIsInTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is saved here and put back before the
  // test ends; otherwise later tests would run from a removed folder.
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "satrun-module-file-test";
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of this statement, so the file exists before any
  // lookup.
  std::ofstream(folder / "libx.so") << "x";
  std::filesystem::current_path(folder);
  EXPECT_EQ(host::module_file_path("libx.so"), "./libx.so");
  EXPECT_EQ(host::module_file_path("./libx.so"), "./libx.so");
  EXPECT_THROW(host::module_file_path("liby.so"), std::invalid_argument);
  std::filesystem::current_path(before);
  // Checked from the original folder: a path that names its folder comes back unchanged.
  EXPECT_EQ(host::module_file_path((folder / "libx.so").string()), (folder / "libx.so").string());
  std::filesystem::remove_all(folder);
}

struct Slip {
  const char* name;
  friend void PrintTo(const Slip& row, std::ostream* out) { *out << row.name; }
  const char* typed;
  // Empty when no name is near enough for a hint.
  std::optional<std::string> meant;
};

const std::vector<std::string> solve_options = {"--module", "--cnf",    "--variables", "--ratio-milli", "--seed",
                                                "--fuel",   "--report", "--format",    "--quiet"};

// The slips with a hint are each one edit from their option: "--fule" swaps two neighbours,
// "--modle" lacks one letter, "-cnf" lacks one dash.
const Slip slips[] = {
    {"swapped letters", "--fule", "--fuel"}, {"letter missing", "--modle", "--module"},
    {"letter doubled", "--seeed", "--seed"}, {"plural", "--seeds", "--seed"},
    {"single dash", "-cnf", "--cnf"},        {"unrelated word", "--colour", std::nullopt},
    {"short and wrong", "-x", std::nullopt},
};

class NearestName : public testing::TestWithParam<Slip> {};

TEST_P(NearestName, FindsTheLikelyIntent) {
  EXPECT_EQ(host::nearest_name(GetParam().typed, solve_options), GetParam().meant);
}

INSTANTIATE_TEST_SUITE_P(Slips, NearestName, testing::ValuesIn(slips), satrun_test::CaseName());

// A swap of neighbours costs 1, where plain insert, delete and replace would make "abc" to "acb"
// cost 2. For "kitten" to "sitting" the three edits are k to s, e to i and an added g.
TEST(EditDistance, CountsEachKindOfEditOnce) {
  EXPECT_EQ(host::edit_distance("", ""), 0u);
  EXPECT_EQ(host::edit_distance("", "abc"), 3u);
  EXPECT_EQ(host::edit_distance("abc", "abc"), 0u);
  EXPECT_EQ(host::edit_distance("abc", "acb"), 1u);
  EXPECT_EQ(host::edit_distance("abc", "abd"), 1u);
  EXPECT_EQ(host::edit_distance("abc", "ab"), 1u);
  EXPECT_EQ(host::edit_distance("kitten", "sitting"), 3u);
}

// The published FNV-1a 64 test vectors.
TEST(Fnv1a, MatchesThePublishedVectors) {
  struct Vector {
    const char* text;
    const char* hex;
  };
  for (const Vector& vector :
       {Vector{"", "cbf29ce484222325"}, Vector{"a", "af63dc4c8601ec8c"}, Vector{"foobar", "85944171f73967e8"}}) {
    // The hash accumulates over calls to add, so each vector needs a fresh one.
    host::Fnv1a hash;
    hash.add(vector.text);
    EXPECT_EQ(hash.hex(), vector.hex) << vector.text;
  }
  // Adding in pieces must equal adding the joined text: "foo" then "bar" gives the digest of
  // "foobar" from the table above.
  host::Fnv1a pieces;
  pieces.add("foo");
  pieces.add("bar");
  EXPECT_EQ(pieces.hex(), "85944171f73967e8");
}

}  // namespace
