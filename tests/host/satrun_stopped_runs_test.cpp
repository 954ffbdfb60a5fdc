// Runs stopped by the time limit in a bench: their fuel is not known, so
// their lines give none (only the committed part), the summary counts them
// as stopped rather than as errors, and the plot marks them as stopped.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/host/satrun_process.h"

namespace {

using satrun_test::Finished;
using satrun_test::run_satrun;
using satrun_test::Scratch;

// The value in the summary row of `module` under the column `name`.
std::string summary_cell(const std::string& summary, const std::string& module, const std::string& name) {
  const std::vector<std::string> lines = satrun_test::lines_of(summary);
  if (lines.empty()) return "";
  const std::vector<std::string> header = satrun_test::words_of(lines[0]);
  // "fuel p50" and the like are two words; the columns up to errors are one each.
  const auto column = std::find(header.begin(), header.end(), name);
  if (column == header.end()) return "";
  for (const std::string& line : lines)
    if (line.find(module) != std::string::npos) return satrun_test::words_of(line).at(column - header.begin());
  return "";
}

TEST(SatrunStoppedRuns, HaveNoFuelAndCountAsStoppedNotAsErrors) {
  Scratch scratch;
  const std::string plot = scratch.path("bench.svg");
  const Finished run = run_satrun({"bench", "--seeds", "0..2", "--variables", "5", "--ratio-milli", "2000",
                                   "--time-limit", "0.1", "--module", LOOPING_MODULE_PATH, CRASHING_MODULE_PATH,
                                   "--output", scratch.path("runs.jsonl"), "--plot", plot});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const std::string& text : satrun_test::lines_of(satrun_test::slurp(scratch.path("runs.jsonl")))) {
    const nlohmann::json line = nlohmann::json::parse(text);
    if (line["module_index"] != 0) continue;
    EXPECT_EQ(line["ending"], "time_limit") << text;
    EXPECT_TRUE(line["fuel_used"].is_null()) << text;
    EXPECT_GT(line["fuel_committed"].get<int64_t>(), 0) << text;
  }
  EXPECT_EQ(summary_cell(run.out, "libstand_in_looping_module.so", "stopped"), "3") << run.out;
  EXPECT_EQ(summary_cell(run.out, "libstand_in_looping_module.so", "errors"), "0") << run.out;
  EXPECT_EQ(summary_cell(run.out, "libstand_in_crashing_module.so", "errors"), "3") << run.out;
  EXPECT_EQ(summary_cell(run.out, "libstand_in_crashing_module.so", "stopped"), "0") << run.out;
  const std::string svg = satrun_test::slurp(plot);
  EXPECT_NE(svg.find("3 stopped"), std::string::npos);
  EXPECT_NE(svg.find("\u25a0 stopped"), std::string::npos);
}

}  // namespace
