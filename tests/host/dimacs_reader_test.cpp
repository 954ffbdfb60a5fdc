#include <gtest/gtest.h>

#include "tests/host/case_name.h"

#include "host/dimacs_reader.h"

namespace {

using Clauses = std::vector<std::vector<int32_t>>;

struct Accepted {
  const char* name;
  friend void PrintTo(const Accepted& row, std::ostream* out) { *out << row.name; }
  const char* text;
  uint64_t variables;
  Clauses clauses;
};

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
    {"unused variables", "p cnf 9 1\n1 0\n", 9, {{1}}},
};

class DimacsAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(DimacsAccepted, ReadsTheFormula) {
  const host::CnfFormula formula = host::parse_dimacs(GetParam().text, "f.cnf");
  EXPECT_EQ(formula.variable_count, GetParam().variables);
  EXPECT_EQ(formula.clauses, GetParam().clauses);
  EXPECT_EQ(formula.clause_lines.size(), formula.clauses.size());
}

INSTANTIATE_TEST_SUITE_P(Forms, DimacsAccepted, testing::ValuesIn(accepted), satrun_test::CaseName());

struct Rejected {
  const char* name;
  friend void PrintTo(const Rejected& row, std::ostream* out) { *out << row.name; }
  const char* text;
  const char* message;  // the whole error, file and line first
};

const Rejected rejected[] = {
    {"empty input", "", "f.cnf: no 'p cnf VARIABLES CLAUSES' header"},
    {"clause before header", "c x\n1 2 0\np cnf 2 1\n", "f.cnf:2: clause before the 'p cnf VARIABLES CLAUSES' header"},
    {"header of another kind", "p sat 2 1\n", "f.cnf:1: malformed header: expected 'p cnf VARIABLES CLAUSES'"},
    {"header missing a count", "p cnf 2\n", "f.cnf:1: malformed header: expected 'p cnf VARIABLES CLAUSES'"},
    {"negative count", "p cnf -2 1\n", "f.cnf:1: malformed header: expected 'p cnf VARIABLES CLAUSES'"},
    {"second header", "p cnf 2 1\n1 0\np cnf 2 1\n", "f.cnf:3: second header (the first is on line 1)"},
    {"too few clauses", "p cnf 3 3\n1 0\n2 0\n", "f.cnf:1: the header declares 3 clauses but the file holds 2"},
    {"too many clauses", "c\np cnf 3 1\n1 0\n2 0\n", "f.cnf:2: the header declares 1 clauses but the file holds 2"},
    {"literal beyond the header", "p cnf 3 1\n1 4 0\n", "f.cnf:2: literal 4 names a variable beyond the 3 variables of the header"},
    {"negative literal beyond", "p cnf 3 1\n\n-7 0\n", "f.cnf:3: literal -7 names a variable beyond the 3 variables of the header"},
    {"not a number", "p cnf 3 1\n1 x2 0\n", "f.cnf:2: 'x2' is not a literal"},
    {"outside 32 bits", "p cnf 3 1\n2147483648 0\n", "f.cnf:2: '2147483648' is not a literal"},
    {"binary junk is shown safely", "p cnf 3 1\n1 \x01\xff 0\n", "f.cnf:2: '?" "?' is not a literal"},
    {"variables beyond 32-bit literals", "p cnf 2147483648 0\n",
     "f.cnf:1: the header declares 2147483648 variables; at most 2147483647 can be named by 32-bit literals"},
};

class DimacsRejected : public testing::TestWithParam<Rejected> {};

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
  const host::CnfFormula formula = host::parse_dimacs("c\np cnf 3 3\n1\n2 0 3 0\n\n0\n", "f.cnf");
  EXPECT_EQ(formula.clause_lines, (std::vector<uint64_t>{3, 4, 6}));
}

}  // namespace
