// satrun's standard output and signals end to end: a reader that stops
// reading (the run still ends on SIGINT or SIGTERM), a reader that closes
// the pipe (status 5 and a message, not a death by SIGPIPE), and a SIGINT
// inherited ignored (kept ignored while reading and while solving).
#include <gtest/gtest.h>

#include "tests/host/case_name.h"
#include "tests/host/satrun_process.h"
#include "tests/host/started_satrun.h"

namespace {

using satrun_test::eventually;
using satrun_test::open_file;
using satrun_test::PipeEnds;
using satrun_test::Scratch;
using satrun_test::Started;

// satrun with its standard output on a pipe the test reads as it likes (or
// never), and its standard error in a file.
struct Piped {
  explicit Piped(const std::vector<std::string>& arguments)
      : input(open_file("/dev/null", O_RDONLY)),
        error_file(open_file(scratch.path("err"), O_WRONLY | O_CREAT | O_TRUNC)),
        satrun(arguments, input, output.ends[1], error_file, {}) {
    close(input);
    close(error_file);
    output.close_end(1);
  }
  std::string errors() const { return satrun_test::slurp(scratch.path("err")); }

  Scratch scratch;
  PipeEnds output;
  int input;
  int error_file;
  Started satrun;
};

// ---- A reader that stops reading -------------------------------------------

struct Stalled {
  const char* name;
  friend void PrintTo(const Stalled& row, std::ostream* out) { *out << row.name; }
  std::vector<std::string> arguments;
  int signal;
};

// Each writes far more than a pipe holds: 100,000 variables without clauses
// give some 700 KB of v lines at once; 400 bench runs some 600 KB of lines.
const Stalled stalled[] = {
    {"solve_sigint", {"solve", "--variables", "100000", "--ratio-milli", "0"}, SIGINT},
    {"solve_sigterm", {"solve", "--variables", "100000", "--ratio-milli", "0"}, SIGTERM},
    {"bench_sigint", {"bench", "--seeds", "0..399", "--variables", "5", "--ratio-milli", "1000", "-q"}, SIGINT},
    {"bench_sigterm", {"bench", "--seeds", "0..399", "--variables", "5", "--ratio-milli", "1000", "-q"}, SIGTERM},
};

class SatrunStalledReader : public testing::TestWithParam<Stalled> {};

TEST_P(SatrunStalledReader, StillEndsOnItsSignal) {
  Piped piped(GetParam().arguments);
  Started& satrun = piped.satrun;
  PipeEnds& output = piped.output;
  // The pipe fills (its slots, each holding the writes that fit in one
  // page), and satrun waits for its reader: what the pipe holds stops
  // growing.
  bool stalled = false;
  for (int before = -1, tries = 0; !stalled && !satrun.ended() && tries < 100; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int now = output.waiting_bytes();
    stalled = now == before && now >= output.capacity() / 2;
    before = now;
  }
  ASSERT_FALSE(satrun.ended()) << "status " << satrun.status() << ": " << piped.errors();
  kill(satrun.pid(), GetParam().signal);
  ASSERT_TRUE(eventually([&] { return satrun.ended(); })) << "satrun still waits for its reader";
  EXPECT_EQ(satrun.status(), 128 + GetParam().signal);
  EXPECT_NE(piped.errors().find("while standard output was blocked"), std::string::npos) << piped.errors();
}

INSTANTIATE_TEST_SUITE_P(Commands, SatrunStalledReader, testing::ValuesIn(stalled), satrun_test::CaseName());

// A reader that reads slowly gets everything, signal or not: the report of
// an interrupted run is written whole.
TEST(SatrunStalledReader, ASlowReaderGetsTheWholeOutput) {
  Piped piped({"solve", "--variables", "100000", "--ratio-milli", "0"});
  Started& satrun = piped.satrun;
  PipeEnds& output = piped.output;
  std::string text;
  char piece[4096];
  for (ssize_t got; (got = read(output.ends[0], piece, sizeof piece)) > 0;) {
    text.append(piece, static_cast<std::size_t>(got));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_TRUE(eventually([&] { return satrun.ended(); }));
  EXPECT_EQ(satrun.status(), 10) << piped.errors();
  EXPECT_NE(text.find("s SATISFIABLE\n"), std::string::npos);
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(text.size() - 3), " 0\n");
}

// ---- A reader that closes the pipe -----------------------------------------

struct Closed {
  const char* name;
  friend void PrintTo(const Closed& row, std::ostream* out) { *out << row.name; }
  std::vector<std::string> arguments;
};

const Closed closed_pipes[] = {
    {"generate", {"generate", "--variables", "100000", "--ratio-milli", "4000"}},
    {"solve", {"solve", "--variables", "100000", "--ratio-milli", "0"}},
    {"bench", {"bench", "--seeds", "0..99", "--variables", "5", "--ratio-milli", "1000", "-q"}},
};

class SatrunClosedPipe : public testing::TestWithParam<Closed> {};

TEST_P(SatrunClosedPipe, ExitsFiveWithAMessage) {
  Piped piped(GetParam().arguments);
  Started& satrun = piped.satrun;
  PipeEnds& output = piped.output;
  char first;
  ASSERT_EQ(read(output.ends[0], &first, 1), 1);
  output.close_end(0);
  ASSERT_TRUE(eventually([&] { return satrun.ended(); }));
  const std::string err = piped.errors();
  EXPECT_EQ(satrun.status(), 5) << err;
  EXPECT_NE(err.find("could not be written"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Commands, SatrunClosedPipe, testing::ValuesIn(closed_pipes), satrun_test::CaseName());

// ---- SIGINT inherited ignored ----------------------------------------------

// Ignored while the formula is read, and the solve that follows still runs.
TEST(SatrunIgnoredInterrupt, StaysIgnoredWhileReading) {
  Scratch scratch;
  PipeEnds input;
  const int output = open_file(scratch.path("out"), O_WRONLY | O_CREAT | O_TRUNC);
  const int errors = open_file(scratch.path("err"), O_WRONLY | O_CREAT | O_TRUNC);
  Started satrun({"solve", "-q"}, input.ends[0], output, errors, {true});
  close(output);
  close(errors);
  input.close_end(0);
  ASSERT_EQ(write(input.ends[1], "p cnf 2 1\n", 10), 10);
  ASSERT_TRUE(eventually([&] { return satrun.running_satrun(); }));
  kill(satrun.pid(), SIGINT);
  ASSERT_EQ(write(input.ends[1], "1 2 0\n", 6), 6);
  input.close_end(1);
  ASSERT_TRUE(eventually([&] { return satrun.ended(); }));
  EXPECT_EQ(satrun.status(), 10) << satrun_test::slurp(scratch.path("err"));
}

// Ignored by satrun and by the module's process while the module runs;
// SIGTERM still stops the run with its report.
TEST(SatrunIgnoredInterrupt, StaysIgnoredWhileSolving) {
  Scratch scratch;
  const int input = open_file("/dev/null", O_RDONLY);
  const int output = open_file(scratch.path("out"), O_WRONLY | O_CREAT | O_TRUNC);
  const int errors = open_file(scratch.path("err"), O_WRONLY | O_CREAT | O_TRUNC);
  Started satrun(
      {"solve", "--module", LOOPING_MODULE_PATH, "--variables", "5", "--ratio-milli", "2000", "--report", "json"},
      input, output, errors, {true}, {satrun_test::started_environment(scratch)});
  close(input);
  close(output);
  close(errors);
  ASSERT_TRUE(eventually([&] { return satrun_test::started_runs(scratch).size() == 1 || satrun.ended(); }));
  ASSERT_FALSE(satrun.ended()) << satrun_test::slurp(scratch.path("err"));
  const pid_t run = satrun_test::started_runs(scratch).front();
  const pid_t parent = satrun_test::parent_of(run);
  kill(run, SIGINT);
  kill(parent, SIGINT);
  // Both would be gone in a few milliseconds; a tenth of a second shows
  // that neither went.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(satrun_test::is_running(run));
  EXPECT_FALSE(satrun.ended());
  kill(parent, SIGTERM);
  ASSERT_TRUE(eventually([&] { return satrun.ended(); }));
  EXPECT_EQ(satrun.status(), 143) << satrun_test::slurp(scratch.path("err"));
  EXPECT_NE(satrun_test::slurp(scratch.path("out")).find("\"result\":\"interrupted by SIGTERM\""), std::string::npos)
      << satrun_test::slurp(scratch.path("out"));
}

}  // namespace
