// Loops charged at their exits and pending figures carried with offsets
// change where the figures are added, never the figures: the module built
// that way and the module built with every block metered where it runs
// (-metering-carry-offsets=false -metering-loops-at-exits=false) must end
// each run of a table with the same fuel used, the same signature, the same
// result and the same saves, and must end a run that overdraws its budget
// with the same status and the same signature line.
//
// Fuel and signature follow every executed block, including the probing of
// the hash sets whose keys each module draws from the operating system's
// random source once per process. Both modules run in this one process and
// this program defines getrandom itself (exported, so both modules bind to
// it) and gives every caller the same bytes: both modules then hold the
// same keys, and since both run the same table in the same order, every
// hash state of one has its twin in the other.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/module_session.h"
#include "tests/metering/child_process.h"

namespace {
std::atomic<uint64_t> random_source_reads{0};
}  // namespace

extern "C" __attribute__((visibility("default"))) ssize_t getrandom(void* buffer, size_t length,
                                                                    unsigned int /*flags*/) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 167 + 13);
  random_source_reads.fetch_add(1, std::memory_order_relaxed);
  return static_cast<ssize_t>(length);
}

namespace {

using Formula = std::vector<std::vector<int32_t>>;

// `clauses` random clauses of `length` literals over `variables`, each
// satisfied by one hidden assignment so that the search ends soon; with
// `repeats`, every clause also repeats its first literal and every fifth
// clause holds a variable and its negation (the preprocessing's cases).
Formula random_formula(uint32_t variables, uint32_t clauses, uint32_t length, uint32_t seed, bool repeats = false) {
  std::mt19937 random(seed);
  std::vector<bool> hidden(variables + 1);
  for (uint32_t v = 1; v <= variables; ++v) hidden[v] = random() % 2 == 0;
  Formula formula;
  for (uint32_t c = 0; c < clauses; ++c) {
    std::vector<int32_t> clause;
    bool satisfied = false;
    for (uint32_t k = 0; k < length; ++k) {
      const auto variable = static_cast<int32_t>(random() % variables + 1);
      const bool positive = random() % 2 == 0;
      satisfied = satisfied || positive == hidden[variable];
      clause.push_back(positive ? variable : -variable);
    }
    if (!satisfied) clause[random() % length] *= -1;
    if (repeats) {
      clause.push_back(clause[0]);
      if (c % 5 == 0) clause.push_back(-clause[0]);
    }
    formula.push_back(clause);
  }
  return formula;
}

struct MeteredRun {
  const char* name;
  uint64_t variables;
  Formula clauses;
  std::string hyperparameters;  // empty: none
  bool refuse_saves = false;
};

std::vector<MeteredRun> runs() {
  std::vector<MeteredRun> table = {
      {"no_clauses", 5, {}, ""},
      {"empty_clause", 3, {{1, 2}, {}}, ""},
      {"units_propagate", 4, {{1}, {-1, 2}, {-2, 3}, {-3, 4, 1}, {2, -4}}, ""},
      {"literal_above_the_variable_count_unwinds", 3, {{1, 2}, {3, 4}}, ""},
      {"small_satisfiable", 30, random_formula(30, 90, 3, 1), ""},
      {"ratio_4_0", 200, random_formula(200, 800, 3, 2), ""},
      {"ratio_4_2", 300, random_formula(300, 1260, 3, 3), ""},
      {"ratio_4_2_refused_saves", 150, random_formula(150, 630, 3, 4), "", true},
      {"over_the_threshold", 60, random_formula(60, 330, 3, 5), ""},
      {"ratio_4_2_larger", 2000, random_formula(2000, 8400, 3, 12), ""},
      {"long_clauses", 80, random_formula(80, 300, 12, 6), ""},
      {"mixed_lengths_with_repeats_and_tautologies", 120, random_formula(120, 400, 4, 7, true), ""},
      {"gate_accepts_an_object", 100, random_formula(100, 400, 3, 8),
       R"({"noise": 0.5, "list": [1, 2.5e3, "x\u00e9"], "nested": {"a": {"b": null}}})"},
      {"gate_rejects_a_truncated_text", 100, random_formula(100, 400, 3, 9), R"({"noise": [1, 2)"},
      {"gate_rejects_an_array", 100, random_formula(100, 400, 3, 10), "[1, 2, 3]"},
      {"gate_rejects_a_trailing_comma", 100, random_formula(100, 400, 3, 11), R"({"a": 1, "b": [true, false],})"},
  };
  return table;
}

const uint8_t seed_of_run[32] = {7, 1, 2, 3};

const host::LoadedModule& at_exits_module() {
  static const host::LoadedModule module = host::LoadedModule::open(METERED_MODULE_PATH);
  return module;
}

const host::LoadedModule& per_block_module() {
  static const host::LoadedModule module = host::LoadedModule::open(PER_BLOCK_MODULE_PATH);
  return module;
}

host::CallOutcome call(const host::LoadedModule& module, const MeteredRun& run, int64_t fuel = int64_t{1} << 50) {
  const host::HostChallenge challenge(run.clauses, seed_of_run, run.variables);
  host::CallOptions options;
  options.fuel = fuel;
  if (!run.hyperparameters.empty()) options.hyperparameters = run.hyperparameters;
  options.refuse_saves = run.refuse_saves;
  return host::call_entry_point(module, challenge.view(), options);
}

int64_t fuel_used(const host::CallOutcome& outcome) {
  return outcome.before.fuel_remaining - outcome.after.fuel_remaining;
}

std::string file_bytes(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ExitMeteringDifferential, TheTwoBuildsDifferInCode) {
  EXPECT_NE(file_bytes(METERED_MODULE_PATH), file_bytes(PER_BLOCK_MODULE_PATH));
}

// One test over the whole table, in order: the modules' hash states are
// numbered within the process, so both must see the same runs in the same
// order.
TEST(ExitMeteringDifferential, EveryRunEndsWithTheSameFigures) {
  for (const MeteredRun& run : runs()) {
    SCOPED_TRACE(run.name);
    const host::CallOutcome at_exits = call(at_exits_module(), run);
    const host::CallOutcome per_block = call(per_block_module(), run);
    EXPECT_GT(fuel_used(per_block), 0);

    EXPECT_EQ(fuel_used(at_exits), fuel_used(per_block));
    EXPECT_EQ(at_exits.before.runtime_signature ^ at_exits.after.runtime_signature,
              per_block.before.runtime_signature ^ per_block.after.runtime_signature);
    EXPECT_EQ(at_exits.after.runtime_signature, per_block.after.runtime_signature);
    EXPECT_EQ(at_exits.succeeded, per_block.succeeded);
    EXPECT_EQ(at_exits.error_text, per_block.error_text);
    EXPECT_EQ(at_exits.saves, per_block.saves);
    EXPECT_EQ(at_exits.after.max_memory_usage - at_exits.before.max_memory_usage,
              per_block.after.max_memory_usage - per_block.before.max_memory_usage);
    EXPECT_EQ(at_exits.after.total_memory_usage - at_exits.before.total_memory_usage,
              per_block.after.total_memory_usage - per_block.before.total_memory_usage);
  }
  // The keys came from this program's source, so the comparison above was
  // between modules that probed their sets alike.
  EXPECT_GT(random_source_reads.load(), 0u);
}

// A budget of half what a run needs ends it by exhaustion: the same status
// and the same signature line from both builds. Each run is a child of
// this process, which holds both modules in the same state.
TEST(ExitMeteringDifferential, ARunThatOverdrawsEndsWithTheSameLine) {
  for (const MeteredRun& run : runs()) {
    if (run.clauses.size() < 100) continue;
    SCOPED_TRACE(run.name);
    const int64_t needed = fuel_used(call(per_block_module(), run));
    ASSERT_EQ(fuel_used(call(at_exits_module(), run)), needed);
    const int64_t half = needed / 2;
    auto overdraw = [&](const host::LoadedModule& module) {
      return metering_test::run_in_child([&](const metering_test::Report&) { call(module, run, half); });
    };
    const metering_test::ChildOutcome at_exits = overdraw(at_exits_module());
    const metering_test::ChildOutcome per_block = overdraw(per_block_module());
    EXPECT_EQ(per_block.exit_status, 87);
    EXPECT_NE(per_block.standard_output.find("\nRuntime signature: "), std::string::npos);
    EXPECT_EQ(at_exits.exit_status, per_block.exit_status);
    EXPECT_EQ(at_exits.standard_output, per_block.standard_output);
  }
}

}  // namespace
