// Inputs that grow as they are read, end to end: a formula whose literals
// never end is refused once they would not fit the memory satrun may use,
// with the file and line named, instead of ending in std::bad_alloc.
#include <gtest/gtest.h>

#include <thread>

#include "tests/host/case_name.h"
#include "tests/host/satrun_process.h"
#include "tests/host/started_satrun.h"

namespace {

using satrun_test::open_file;
using satrun_test::PipeEnds;
using satrun_test::Scratch;
using satrun_test::Started;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

struct Endless {
  const char* name;
  friend void PrintTo(const Endless& row, std::ostream* out) { *out << row.name; }
  std::vector<std::string> arguments;
  std::string head;  // then `body` over and over
  std::string body;
  const char* refusal;
};

const Endless endless[] = {
    {"dimacs_clause",
     {"solve"},
     "p cnf 1 1\n",
     "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 ",
     "<stdin>:2: 134217728 literals read so far in 1 clauses need about 1.5 GiB"},
    {"json_clause",
     {"solve", "--challenge", "-"},
     "{\"clauses\": [[1",
     ",1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1",
     "<stdin>: 134217728 literals read so far in 1 clauses need about 1.5 GiB"},
};

class SatrunEndlessLiterals : public testing::TestWithParam<Endless> {};

// Under an address-space limit of 1 GiB the literals are refused at 2^27
// (their records with room for one copy need 1.5 GiB): peak resident about
// 530 MB. Sanitizers reserve terabytes of address space, so the limit
// cannot be set there.
TEST_P(SatrunEndlessLiterals, AreRefusedBeforeMemoryRunsOut) {
  if (sanitized) GTEST_SKIP() << "a sanitizer's shadow memory needs more than the address-space limit";
  // An emulator maps the guest's memory inside its own address space, so
  // the limit would bound the emulator rather than satrun.
  if (*SATRUN_LAUNCHER) GTEST_SKIP() << "the address-space limit would apply to the emulator";
  Scratch scratch;
  PipeEnds input;
  const int output = open_file(scratch.path("out"), O_WRONLY | O_CREAT | O_TRUNC);
  const int errors = open_file(scratch.path("err"), O_WRONLY | O_CREAT | O_TRUNC);
  Started satrun(GetParam().arguments, input.ends[0], output, errors, {false, rlim_t{1} << 30});
  close(output);
  close(errors);
  input.close_end(0);
  signal(SIGPIPE, SIG_IGN);
  std::string piece = GetParam().head;
  while (piece.size() < (1 << 16)) piece += GetParam().body;
  // Writes until satrun stops reading; never more than 4 GiB.
  for (uint64_t sent = 0; sent < (uint64_t{4} << 30) && write(input.ends[1], piece.data(), piece.size()) > 0;
       sent += piece.size()) {
    if (sent == 0) piece.erase(0, GetParam().head.size());
  }
  input.close_end(1);
  ASSERT_TRUE(satrun_test::eventually([&] { return satrun.ended(); }));
  const std::string err = satrun_test::slurp(scratch.path("err"));
  EXPECT_EQ(satrun.status(), 2) << err;
  EXPECT_NE(err.find(GetParam().refusal), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Readers, SatrunEndlessLiterals, testing::ValuesIn(endless), satrun_test::CaseName());

}  // namespace
