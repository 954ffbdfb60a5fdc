// The JSON challenge record read back as the module would receive it:
// every 32-bit literal as it stands, the record's own seed and count.
#include <gtest/gtest.h>

#include "tests/host/case_name.h"
#include "tests/host/challenge_clauses.h"

#include "host/input_challenge_json.h"
#include "host/input_error.h"

namespace {

using satrun_test::Clauses;
using satrun_test::clauses_of;

// The name given to the stream, "c.json", is the prefix that every expected message below begins
// with, so changing it here means changing those rows too.
host::HostChallenge read(const std::string& text) {
  host::InputStream input = host::InputStream::from_bytes(text, "c.json");
  return host::read_challenge_json(input);
}

// Byte k of this seed has the value k, so a test can check all 32 bytes against a loop index, and
// swapped digits or bytes would show.
const std::string counting_seed = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

struct Accepted {
  const char* name;
  // GoogleTest finds this friend by argument-dependent lookup and prints the row's name where it
  // would otherwise dump the object.
  friend void PrintTo(const Accepted& row, std::ostream* out) { *out << row.name; }
  std::string text;
  uint64_t variables;
  Clauses clauses;
};

// The texts are built from counting_seed during dynamic initialisation, so that string must stay
// defined above this table in the same file.
const Accepted accepted[] = {
    {"as generate writes it",
     "{\"clauses\":[[1,-2,3],[-1,2,3]],\"seed\":\"" + counting_seed + "\",\"variable_count\":3}\n",
     3,
     {{1, -2, 3}, {-1, 2, 3}}},
    {"literals outside 1..n",
     "{\"clauses\":[[0,7,-2147483648,2147483647],[]],\"seed\":\"" + counting_seed + "\",\"variable_count\":2}",
     2,
     {{0, 7, -2147483648, 2147483647}, {}}},
    {"keys in another order", "{\"variable_count\":0,\"seed\":\"" + counting_seed + "\",\"clauses\":[]}", 0, {}},
    {"a count beyond 32 bits",
     "{\"clauses\":[[1]],\"seed\":\"" + counting_seed + "\",\"variable_count\":18446744073709551615}",
     18446744073709551615u,
     {{1}}},
};

class ChallengeJsonAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(ChallengeJsonAccepted, KeepsEveryLiteralAndTheSeed) {
  const host::HostChallenge challenge = read(GetParam().text);
  EXPECT_EQ(challenge.variable_count(), GetParam().variables);
  EXPECT_EQ(clauses_of(challenge), GetParam().clauses);
  // Holds only because each row's text carries counting_seed; a row with another seed would need
  // its own expectation.
  for (int k = 0; k < 32; ++k) EXPECT_EQ(challenge.view().seed[k], k);
}

INSTANTIATE_TEST_SUITE_P(Records, ChallengeJsonAccepted, testing::ValuesIn(accepted), satrun_test::CaseName());

struct Rejected {
  const char* name;
  friend void PrintTo(const Rejected& row, std::ostream* out) { *out << row.name; }
  std::string text;
  // Null when only the opening of the message is checked, as for text that is not JSON at all.
  const char* message;
};

// Carries no comma or brace, so each row places the field and its separators itself.
const std::string seed_field = "\"seed\":\"" + counting_seed + "\"";

// Several rows leave out the seed and the count yet expect a complaint about a clause or a key, so
// the reader must report those faults before it looks for missing keys. Clauses are numbered from
// 1: in [[1],[2147483648]] the second one is named.
const Rejected rejected[] = {
    {"not JSON", "p cnf 1 1\n", nullptr},
    {"missing clauses", "{" + seed_field + ",\"variable_count\":1}", "c.json: the challenge record has no \"clauses\""},
    {"missing seed", "{\"clauses\":[],\"variable_count\":1}", "c.json: the challenge record has no \"seed\""},
    {"missing count", "{\"clauses\":[]," + seed_field + "}", "c.json: the challenge record has no \"variable_count\""},
    {"unknown key", "{\"clauses\":[]," + seed_field + ",\"variables\":1}",
     "c.json: unknown key \"variables\" in the challenge record"},
    {"repeated key", "{\"clauses\":[],\"clauses\":[]}", "c.json: the key \"clauses\" appears twice"},
    {"literal beyond 32 bits", "{\"clauses\":[[1],[2147483648]]}",
     "c.json: clause 2 holds 2147483648, beyond 32-bit literals"},
    {"literal below 32 bits", "{\"clauses\":[[-2147483649]]}",
     "c.json: clause 1 holds -2147483649, beyond 32-bit literals"},
    {"fractional literal", "{\"clauses\":[[1.5]]}", "c.json: clause 1 cannot hold the number 1.5"},
    {"clause not a list", "{\"clauses\":[1]}", "c.json: clause 1 cannot hold the number 1"},
    {"nested too deep", "{\"clauses\":[[[1]]]}", "c.json: clause 1 cannot hold an array"},
    {"negative count", "{\"clauses\":[]," + seed_field + ",\"variable_count\":-1}",
     "c.json: \"variable_count\" cannot hold the number -1"},
    {"short seed", "{\"clauses\":[],\"seed\":\"00\",\"variable_count\":1}",
     "c.json: the seed must be 64 hex digits, not \"00\""},
    {"array at the top", "[]", "c.json: the record cannot hold an array"},
};

class ChallengeJsonRejected : public testing::TestWithParam<Rejected> {};

TEST_P(ChallengeJsonRejected, SaysWhatIsWrong) {
  try {
    read(GetParam().text);
    // Reached only if the read returned. An exception of another type is not caught here, and
    // GoogleTest reports it as a failure.
    FAIL() << "accepted";
  } catch (const host::InputError& error) {
    // rfind with position 0 matches only at the start, so the null case fixes the prefix and
    // leaves the byte offset and what follows open.
    if (GetParam().message != nullptr)
      EXPECT_STREQ(error.what(), GetParam().message);
    else
      EXPECT_EQ(std::string(error.what()).rfind("c.json: not a JSON challenge record at byte ", 0), 0u) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, ChallengeJsonRejected, testing::ValuesIn(rejected), satrun_test::CaseName());

}  // namespace
