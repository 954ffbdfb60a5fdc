// One owner per output file: while a bench writes its --output, a second
// bench on the same file is refused with status 2, naming the file and the
// holder, and the file keeps only the first bench's lines.
#include <gtest/gtest.h>

#include "tests/host/satrun_process.h"

namespace {

using satrun_test::Finished;
using satrun_test::run_satrun;
using satrun_test::Scratch;

TEST(SatrunOutputLock, RefusesASecondBenchOnTheFileNamingTheHolder) {
  Scratch scratch;
  const std::string output = scratch.path("runs.jsonl");
  const std::vector<std::string> bench = {
      "bench", "-q",       "--seeds",           "0",        "--variables", "5", "--ratio-milli",
      "2000",  "--module", LOOPING_MODULE_PATH, "--output", output};
  Finished second;
  pid_t holder = -1;
  const Finished first = satrun_test::run_satrun_interrupted(bench, scratch, 1, SIGTERM, [&](pid_t module_run) {
    holder = satrun_test::parent_of(satrun_test::parent_of(module_run));
    second = run_satrun(bench);
    return holder;
  });
  EXPECT_EQ(first.status, 143) << first.err;
  EXPECT_EQ(second.status, 2) << second.err;
  EXPECT_NE(second.err.find(output + " is the output of another bench"), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("(process " + std::to_string(holder) + ")"), std::string::npos) << second.err;
  // Once the first bench is over, the file is free again.
  const Finished third = run_satrun({"bench", "-q", "--seeds", "0", "--variables", "5", "--ratio-milli", "2000",
                                     "--time-limit", "0.1", "--module", LOOPING_MODULE_PATH, "--output", output});
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(satrun_test::lines_of(satrun_test::slurp(output)).size(), 1u);
}

}  // namespace
