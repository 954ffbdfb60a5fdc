// Compressed input recognised by its first bytes and decompressed as it is
// read: each format round-trips text larger than one read piece, several
// members or streams follow one another, and damaged or truncated data is an
// InputError naming the input, never garbage handed on.
#include <gtest/gtest.h>

#include "tests/host/case_name.h"
#include "tests/host/compressors.h"

#include "host/dimacs_reader.h"
#include "host/input_stream.h"

namespace {

// Long enough to span many read pieces before and after decompression.
std::string long_formula() {
  std::string text = "c many pieces\np cnf 1000 60000\n";
  // The number of rounds must equal the clause count in the header. The remainders keep each
  // variable within 1 to 1000: i = 143 gives 144, then 1001 % 1000 + 1 = 2 and 1859 % 1000 + 1 =
  // 860, so the line is "144 -2 860 0".
  for (int i = 0; i < 60000; ++i)
    text += std::to_string(i % 1000 + 1) + " -" + std::to_string((i * 7) % 1000 + 1) + " " +
            std::to_string((i * 13) % 1000 + 1) + " 0\n";
  return text;
}

std::string read_all(host::InputStream& input) {
  std::string text;
  char piece[4096];
  // A read of 0 bytes means the end. A piece may be partly filled and has no terminator, so
  // exactly the returned number of bytes is appended.
  for (std::size_t got; (got = input.read(piece, sizeof piece)) > 0;) text.append(piece, got);
  return text;
}

struct Format {
  const char* name;
  friend void PrintTo(const Format& row, std::ostream* out) { *out << row.name; }
  host::Compression compression;
  // One of the encoders from compressors.h; the library's own output is thus the reference for the
  // reader.
  std::string (*encode)(const std::string&);
};

const Format formats[] = {
    {"gzip", host::Compression::gzip, satrun_test::gzip},
    {"xz", host::Compression::xz, satrun_test::xz},
    {"bzip2", host::Compression::bzip2, satrun_test::bzip2},
};

class CompressedInput : public testing::TestWithParam<Format> {};

TEST_P(CompressedInput, IsRecognisedAndReadBack) {
  const std::string text = long_formula();
  const std::string packed = GetParam().encode(text);
  // The name's ending belongs to none of the formats, so recognition has to come from the bytes.
  host::InputStream input = host::InputStream::from_bytes(packed, "f.cnf.x");
  EXPECT_EQ(input.compression(), GetParam().compression);
  EXPECT_EQ(read_all(input), text);
}

TEST_P(CompressedInput, GivesTheSameFormulaAsThePlainText) {
  const std::string text = long_formula();
  const std::string packed = GetParam().encode(text);
  const host::DimacsFormula plain = host::parse_dimacs(text, "f.cnf");
  const host::DimacsFormula unpacked = host::parse_dimacs(packed, "f.cnf.x");
  // The loop indexes both formulas by the plain one's count, so unequal counts must stop the test
  // first.
  ASSERT_EQ(unpacked.challenge.clause_count(), plain.challenge.clause_count());
  for (uint64_t i = 0; i < plain.challenge.clause_count(); ++i)
    ASSERT_TRUE(std::ranges::equal(unpacked.challenge.clause(i), plain.challenge.clause(i))) << i;
  // Line numbers must count lines of the unpacked text, not of the packed bytes.
  EXPECT_EQ(unpacked.clause_lines, plain.clause_lines);
}

TEST_P(CompressedInput, ReadsMembersOneAfterAnother) {
  // The header in the first member promises two clauses and the second member supplies the last
  // one. A reader that stopped after the first member would find one clause and refuse the input.
  const std::string packed = GetParam().encode("p cnf 2 2\n1 0\n") + GetParam().encode("-2 0\n");
  const host::DimacsFormula formula = host::parse_dimacs(packed, "f.cnf.x");
  ASSERT_EQ(formula.challenge.clause_count(), 2u);
  EXPECT_EQ(formula.challenge.clause(1)[0], -2);
}

TEST_P(CompressedInput, RefusesTruncatedData) {
  const std::string packed = GetParam().encode(long_formula());
  const std::string first_half = packed.substr(0, packed.size() / 2);
  host::InputStream input = host::InputStream::from_bytes(first_half, "f.cnf.x");
  try {
    read_all(input);
    FAIL() << "accepted";
  } catch (const host::InputError& error) {
    EXPECT_TRUE(std::string_view(error.what()).starts_with("f.cnf.x: ")) << error.what();
    const std::string what = error.what();
    // Either wording will do, because where the cut falls decides what the decoder notices first.
    EXPECT_TRUE(what.find("ends early") != std::string::npos || what.find("corrupt") != std::string::npos) << what;
  }
}

TEST_P(CompressedInput, RefusesDamagedData) {
  std::string packed = GetParam().encode(long_formula());
  // Inverts 16 bytes a third of the way in. That is well past the leading bytes, so the format is
  // still recognised and the fault appears only during decompression; inverting guarantees that
  // each of these bytes changes.
  for (std::size_t i = packed.size() / 3; i < packed.size() / 3 + 16; ++i) packed[i] = static_cast<char>(~packed[i]);
  host::InputStream input = host::InputStream::from_bytes(packed, "f.cnf.x");
  try {
    read_all(input);
    FAIL() << "accepted";
  } catch (const host::InputError& error) {
    EXPECT_TRUE(std::string_view(error.what()).starts_with("f.cnf.x: corrupt ")) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CompressedInput, testing::ValuesIn(formats), satrun_test::CaseName());

TEST(PlainInput, IsReadAsItStands) {
  host::InputStream input = host::InputStream::from_bytes("p cnf 1 1\n1 0\n", "f.cnf");
  EXPECT_EQ(input.compression(), host::Compression::none);
  EXPECT_EQ(read_all(input), "p cnf 1 1\n1 0\n");
}

TEST(PlainInput, AMissingFileIsNamedWithTheReason) {
  try {
    host::InputStream::open("/nonexistent/f.cnf");
    FAIL() << "opened";
  } catch (const host::InputError& error) {
    EXPECT_STREQ(error.what(), "cannot open /nonexistent/f.cnf: No such file or directory");
  }
}

TEST(PlainInput, ADirectoryIsNamedWithTheReason) {
  try {
    // Linux lets a directory be opened for reading and fails only at the read, so both calls stand
    // inside the try and the message says "cannot read".
    host::InputStream input = host::InputStream::open("/");
    read_all(input);
    FAIL() << "read";
  } catch (const host::InputError& error) {
    EXPECT_STREQ(error.what(), "cannot read /: Is a directory");
  }
}

}  // namespace
