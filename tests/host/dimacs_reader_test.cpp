/*
 * Feeds DIMACS CNF texts to the reader and checks the formula it builds or the exact error it
 * throws. Two tables carry most cases: accepted texts are compared by variable count and clauses,
 * refused ones by their whole message with file and line. The tests after them look at what a
 * table row cannot show: the line each clause starts on, the capacity of the records, clauses of
 * millions of literals, and a header too large for memory. The last two read through an
 * InputStream, one over an endless device and one with a header check that refuses.
 */
#include <gtest/gtest.h>

#include "tests/host/case_name.h"
#include "tests/host/challenge_clauses.h"

#include "host/dimacs_reader.h"

namespace {

using satrun_test::Clauses;
using satrun_test::clauses_of;

struct Accepted {
  const char* name;
  friend void PrintTo(const Accepted& row, std::ostream* out) { *out << row.name; }
  const char* text;
  // The count the header declares, which may exceed the variables the clauses use.
  uint64_t variables;
  Clauses clauses;
};

// Line breaks carry no meaning inside clauses: a clause ends at its 0, so it may span lines or
// share one, and the last 0 may be missing. A lone 0 is an empty clause. The percent line ends the
// formula, so the 0 after it is not counted as another clause. Numbers may have a plus sign and
// any number of leading zeros; a long run of zeros still ends a clause. 2147483647 is the largest
// 32-bit literal.
const Accepted accepted[] = {
    {"plain", "p cnf 3 2\n1 -2 0\n2 3 0\n", 3, {{1, -2}, {2, 3}}},
    {"comments anywhere", "c one\np cnf 2 1\nc two\n1 2 0\nc three\n", 2, {{1, 2}}},
    {"missing last zero", "p cnf 3 2\n1 -2 0\n2 3\n", 3, {{1, -2}, {2, 3}}},
    {"clause across lines", "p cnf 3 1\n1\n-2\n3 0\n", 3, {{1, -2, 3}}},
    {"several clauses on a line", "p cnf 2 2\n1 0 -2 0\n", 2, {{1}, {-2}}},
    {"empty clause", "p cnf 1 2\n0\n1 0\n", 1, {{}, {1}}},
    {"no clauses", "p cnf 5 0\n", 5, {}},
    {"tabs and carriage returns", "p\tcnf 2 1\r\n1\t-2 0\r\n", 2, {{1, -2}}},
    {"percent line ends the formula", "p cnf 2 1\n1 2 0\n%\n0\n", 2, {{1, 2}}},
    {"nothing after the percent line is read", "p cnf 2 1\n1 2 0\n%\n\x01 junk\n", 2, {{1, 2}}},
    {"unused variables", "p cnf 9 1\n1 0\n", 9, {{1}}},
    {"leading zeros", "p cnf 003 1\n0000000000000000001 -0002 +3 0000000000000000000000000\n", 3, {{1, -2, 3}}},
    {"no final newline", "p cnf 2 1\n1 -2 0", 2, {{1, -2}}},
    {"largest literal", "p cnf 2147483647 1\n-2147483647 2147483647 0\n", 2147483647, {{-2147483647, 2147483647}}},
};

class DimacsAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(DimacsAccepted, ReadsTheFormula) {
  const host::DimacsFormula formula = host::parse_dimacs(GetParam().text, "f.cnf");
  EXPECT_EQ(formula.challenge.variable_count(), GetParam().variables);
  EXPECT_EQ(clauses_of(formula.challenge), GetParam().clauses);
  // One start line is recorded for each clause, empty ones included.
  EXPECT_EQ(formula.clause_lines.size(), GetParam().clauses.size());
}

INSTANTIATE_TEST_SUITE_P(Forms, DimacsAccepted, testing::ValuesIn(accepted), satrun_test::CaseName());

struct Rejected {
  const char* name;
  friend void PrintTo(const Rejected& row, std::ostream* out) { *out << row.name; }
  // A string_view, so that the rows marked sv keep their NUL bytes; a C string would end at the
  // first.
  std::string_view text;
  const char* message;  // the whole error, file and line first
};

using namespace std::string_view_literals;

// Count errors name the header's line and give the full total: "many more clauses" reaches 5 by
// counting the empty clause and the unfinished last one. A literal out of range is reported on its
// own line, even in a clause beyond the declared count. -2147483648 fits 32 bits but its variable,
// 2147483648, is above the largest header, so it is refused there too. Unprintable bytes appear as
// question marks and long tokens are cut. The expected text with two question marks is split so
// that they and the quote do not form a trigraph.
const Rejected rejected[] = {
    {"empty input", "", "f.cnf: no 'p cnf VARIABLES CLAUSES' header"},
    {"clause before header", "c x\n1 2 0\np cnf 2 1\n", "f.cnf:2: clause before the 'p cnf VARIABLES CLAUSES' header"},
    {"header of another kind", "p sat 2 1\n", "f.cnf:1: malformed header: expected 'p cnf VARIABLES CLAUSES'"},
    {"header missing a count", "p cnf 2\n", "f.cnf:1: malformed header: expected 'p cnf VARIABLES CLAUSES'"},
    {"negative count", "p cnf -2 1\n", "f.cnf:1: malformed header: expected 'p cnf VARIABLES CLAUSES'"},
    {"clause count beyond 64 bits", "p cnf 2 18446744073709551616\n",
     "f.cnf:1: malformed header: expected 'p cnf VARIABLES CLAUSES'"},
    {"second header", "p cnf 2 1\n1 0\np cnf 2 1\n", "f.cnf:3: second header (the first is on line 1)"},
    {"too few clauses", "p cnf 3 3\n1 0\n2 0\n", "f.cnf:1: the header declares 3 clauses but the file holds 2"},
    {"too many clauses", "c\np cnf 3 1\n1 0\n2 0\n", "f.cnf:2: the header declares 1 clauses but the file holds 2"},
    {"many more clauses", "p cnf 3 1\n1 0\n2 0\n3 0\n0\n-1\n",
     "f.cnf:1: the header declares 1 clauses but the file holds 5"},
    {"literal beyond the header", "p cnf 3 1\n1 4 0\n",
     "f.cnf:2: literal 4 names a variable beyond the 3 variables of the header"},
    {"negative literal beyond", "p cnf 3 1\n\n-7 0\n",
     "f.cnf:3: literal -7 names a variable beyond the 3 variables of the header"},
    {"beyond in an extra clause", "p cnf 3 1\n1 0\n9 0\n",
     "f.cnf:3: literal 9 names a variable beyond the 3 variables of the header"},
    {"not a number", "p cnf 3 1\n1 x2 0\n", "f.cnf:2: 'x2' is not a literal"},
    {"digits then junk", "p cnf 3 1\n12abc 0\n", "f.cnf:2: '12abc' is not a literal"},
    {"sign alone", "p cnf 3 1\n1 - 0\n", "f.cnf:2: '-' is not a literal"},
    {"outside 32 bits", "p cnf 3 1\n2147483648 0\n",
     "f.cnf:2: literal 2147483648 names a variable beyond the 3 variables of the header"},
    {"most negative 32-bit value", "p cnf 3 1\n-2147483648 0\n",
     "f.cnf:2: literal -2147483648 names a variable beyond the 3 variables of the header"},
    {"most negative beyond the largest header", "p cnf 2147483647 1\n-2147483648 0\n",
     "f.cnf:2: literal -2147483648 names a variable beyond the 2147483647 variables of the header"},
    {"far outside 64 bits", "p cnf 3 1\n-99999999999999999999999999 0\n",
     "f.cnf:2: literal -99999999999999999999999... names a variable beyond the 3 variables of the header"},
    {"binary junk is shown safely", "p cnf 3 1\n1 \x01\xff 0\n",
     "f.cnf:2: '?"
     "?' is not a literal"},
    {"an endless token is cut", "p cnf 3 1\n1 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx 0\n",
     "f.cnf:2: 'xxxxxxxxxxxxxxxxxxxxxxxx...' is not a literal"},
    {"variables beyond 32-bit literals", "p cnf 2147483648 0\n",
     "f.cnf:1: the header declares 2147483648 variables; at most 2147483647 can be named by 32-bit literals"},
    {"NUL byte at a line start", "\0\0\0\0"sv,
     "f.cnf:1: byte 0x00 cannot begin a DIMACS line (expected c, p, % or a literal)"},
    {"NUL byte in a comment", "c abc\0\n"sv, "f.cnf:1: a NUL byte: this is not a text file"},
    {"word at a line start", "p cnf 1 1\nx 1 0\n",
     "f.cnf:2: 'x' cannot begin a DIMACS line (expected c, p, % or a literal)"},
    {"header longer than any header",
     "p cnf 1 0                                                                                                        "
     "                                                                                                                 "
     "                                              \n",
     "f.cnf:1: malformed header: expected 'p cnf VARIABLES CLAUSES'"},
};

class DimacsRejected : public testing::TestWithParam<Rejected> {};

// The message is compared whole, so a change to the wording, the file name or the line number
// fails the row. Only InputError is accepted as a refusal.
TEST_P(DimacsRejected, NamesFileAndLine) {
  try {
    host::parse_dimacs(GetParam().text, "f.cnf");
    FAIL() << "accepted";
  } catch (const host::InputError& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, DimacsRejected, testing::ValuesIn(rejected), satrun_test::CaseName());

TEST(DimacsClauseLines, NameTheLineWhereEachClauseStarts) {
  const host::DimacsFormula formula = host::parse_dimacs("c\np cnf 3 3\n1\n2 0 3 0\n\n0\n", "f.cnf");
  EXPECT_EQ(formula.clause_lines, (std::vector<uint64_t>{3, 4, 6}));
}

// The records are the boundary form: exactly as many as the header
// announces, each with its length as capacity.
TEST(DimacsRecords, AreSizedFromTheHeader) {
  const host::DimacsFormula formula = host::parse_dimacs("p cnf 3 3\n1 -2 3 0\n0\n-3 0\n", "f.cnf");
  const sat_abi::Challenge& view = formula.challenge.view();
  // Asserted, not just expected, because the loop below indexes three records.
  ASSERT_EQ(view.clauses.capacity, 3u);
  ASSERT_EQ(view.clauses.length, 3u);
  EXPECT_EQ(view.variable_count, 3u);
  for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(view.clauses.data[i].capacity, view.clauses.data[i].length);
  // The empty clause still has a record of its own, with no room for literals.
  EXPECT_EQ(view.clauses.data[1].capacity, 0u);
}

// A header whose clause records alone exceed any machine is refused before
// anything is sized from it, and the message gives the need and the memory.
TEST(DimacsRecords, RefusesAHeaderBeyondTheMachinesMemory) {
  try {
    // The count fits 64 bits, so the header is well formed and only the memory check can refuse
    // it.
    host::parse_dimacs("p cnf 5 999999999999999999\n1 0\n", "f.cnf");
    FAIL() << "accepted";
  } catch (const host::InputError& error) {
    // Only the beginning is compared, since the amounts that follow depend on the record sizes and
    // on the machine.
    EXPECT_TRUE(std::string_view(error.what())
                    .starts_with("f.cnf:1: the records of 5 variables and 999999999999999999 clauses need about "))
        << error.what();
    EXPECT_NE(std::string_view(error.what()).find("GiB of memory"), std::string_view::npos) << error.what();
  }
}

// Clauses longer than a literal block move to a fresh one; every literal
// must survive the move, and the clauses before it must stay in place.
TEST(DimacsRecords, KeepEveryLiteralOfClausesLongerThanABlock) {
  const int32_t long_clause = 3'000'000;
  std::string text = "p cnf 3000000 3\n1 2 0\n";
  // Odd variables are positive and even ones negative: 1 -2 3 -4 and so on. Each position has a
  // value of its own, so a lost, repeated or shifted literal shows up.
  for (int32_t v = 1; v <= long_clause; ++v) text += std::to_string(v % 2 ? v : -v) + " ";
  text += "0\n-1 0\n";
  const host::DimacsFormula formula = host::parse_dimacs(text, "f.cnf");
  ASSERT_EQ(formula.challenge.clause_count(), 3u);
  // The short clause before the long one is checked after the whole read, when any move has
  // already happened.
  EXPECT_EQ(formula.challenge.clause(0).size(), 2u);
  const std::span<const int32_t> middle = formula.challenge.clause(1);
  ASSERT_EQ(middle.size(), static_cast<std::size_t>(long_clause));
  // Asserted so that the first wrong literal ends the test instead of printing up to three million
  // failures.
  for (int32_t v = 1; v <= long_clause; ++v) ASSERT_EQ(middle[v - 1], v % 2 ? v : -v) << v;
  EXPECT_EQ(formula.challenge.clause(2)[0], -1);
  // 2 + 3000000 + 1 = 3000003; the zeros that end the clauses are not counted.
  EXPECT_EQ(formula.challenge.literal_count(), 2u + long_clause + 1u);
}

// An endless stream of bytes that cannot begin a line is refused at the
// first byte, not read until memory runs out.
TEST(DimacsStream, RefusesAnEndlessBinaryStreamAtOnce) {
  // The device yields zero bytes without end and never a newline, so a reader that waited for a
  // whole line would not return.
  host::InputStream input = host::InputStream::open("/dev/zero");
  try {
    host::read_dimacs(input);
    FAIL() << "accepted";
  } catch (const host::InputError& error) {
    EXPECT_STREQ(error.what(), "/dev/zero:1: byte 0x00 cannot begin a DIMACS line (expected c, p, % or a literal)");
  }
}

TEST(DimacsStream, HeaderCheckSeesTheCountsFirst) {
  host::DimacsOptions options;
  std::vector<std::string> seen;
  // The check gets the header's counts and its place as file:line. Throwing from it is how a
  // caller refuses a formula, and the exception comes out of read_dimacs.
  options.check_header = [&seen](const host::DimacsHeader& header, const std::string& where) {
    seen.push_back(where + " " + std::to_string(header.variables) + " " + std::to_string(header.clauses));
    throw host::InputError("refused");
  };
  host::InputStream input = host::InputStream::from_bytes("c x\np cnf 7 2\n1 0\n", "f.cnf");
  EXPECT_THROW(host::read_dimacs(input, options), host::InputError);
  EXPECT_EQ(seen, (std::vector<std::string>{"f.cnf:2 7 2"}));
}

}  // namespace
