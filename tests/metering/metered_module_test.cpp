// The metering as woven into the product module: a budget that runs out
// ends the process with the signature line, and calls on many host threads
// at once leave the counters exactly where the same calls made one after
// another leave them.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/module_session.h"
#include "tests/metering/child_process.h"

namespace {

using metering_test::ChildOutcome;
using metering_test::Report;

// A random three-literal formula that the all-true assignment satisfies
// (every clause holds a positive literal), so the solver ends quickly.
host::HostChallenge random_challenge(uint64_t variables, uint64_t clauses, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::vector<int32_t>> formula;
  for (uint64_t c = 0; c < clauses; ++c) {
    std::vector<int32_t> clause;
    for (int k = 0; k < 3; ++k) {
      const auto variable = static_cast<int32_t>(random() % variables + 1);
      clause.push_back(k == 0 || random() % 2 == 0 ? variable : -variable);
    }
    formula.push_back(clause);
  }
  uint8_t challenge_seed[32] = {};
  challenge_seed[0] = static_cast<uint8_t>(seed);
  return host::HostChallenge(formula, challenge_seed, variables);
}

struct SpentBudget {
  const char* name;
  int64_t fuel;
};

// Test listings name a row by its name, not by its bytes.
void PrintTo(const SpentBudget& row, std::ostream* out) { *out << row.name; }

class MeteredModuleSpentBudget : public testing::TestWithParam<SpentBudget> {};

// The budgets near the most negative value are those whose subtraction of
// the first commit's charge wraps round.
TEST_P(MeteredModuleSpentBudget, EndsAtTheFirstCommitWithTheInitialSignature) {
  const ChildOutcome outcome = metering_test::run_in_child([](const Report& report) {
    const host::LoadedModule module = host::LoadedModule::open(METERED_MODULE_PATH);
    report(module.read_counters().runtime_signature);
    const host::HostChallenge challenge = random_challenge(50, 210, 1);
    host::CallOptions options;
    options.fuel = GetParam().fuel;
    host::call_entry_point(module, challenge.view(), options);
  });
  EXPECT_EQ(outcome.exit_status, 87);
  ASSERT_EQ(outcome.reports.size(), 1u);
  EXPECT_TRUE(metering_test::ends_with(outcome.standard_output, metering_test::exhaustion_line(outcome.reports[0])))
      << outcome.standard_output;
}

constexpr int64_t most_negative = std::numeric_limits<int64_t>::min();

INSTANTIATE_TEST_SUITE_P(Budgets, MeteredModuleSpentBudget,
                         testing::Values(SpentBudget{"zero", 0}, SpentBudget{"most_negative", most_negative},
                                         SpentBudget{"most_negative_plus_61", most_negative + 61},
                                         SpentBudget{"most_negative_plus_62", most_negative + 62}),
                         [](const testing::TestParamInfo<SpentBudget>& info) { return info.param.name; });

// Fuel exhaustion leaves the answer unknown, which the competition form
// tells with status 0 (a report gives 87, as tests/cnf checks).
TEST(MeteredModule, SatrunWithASmallBudgetSaysUnknownAndTheSignatureLine) {
  const std::string launcher = *SATRUN_LAUNCHER ? std::string(SATRUN_LAUNCHER) + " " : "";
  const std::string command = launcher + SATRUN_PATH +
                              " solve --module " METERED_MODULE_PATH
                              " --variables 200 --ratio-milli 4200 --fuel 1000 --format competition --seed " +
                              std::string(64, '0');
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(output.find("\ns UNKNOWN\n"), std::string::npos) << output;
  // The module's line, captured by satrun, comes back as a comment line.
  const std::string prefix = "\nc module_output Runtime signature: ";
  const size_t line = output.find(prefix);
  ASSERT_NE(line, std::string::npos) << output;
  const size_t digits = line + prefix.size();
  const size_t end = output.find('\n', digits);
  ASSERT_NE(end, std::string::npos);
  ASSERT_GT(end, digits);
  EXPECT_EQ(output.find_first_not_of("0123456789", digits), end) << output;
}

// What one call leaves behind when it runs alone: its saves and the bytes
// it allocates. Both are the same on every run of the call in a process;
// its fuel and signature are not, since every hash set of the tautology test
// gets keys of its own and probes differently.
struct CallFigures {
  bool succeeded = false;
  std::vector<std::vector<uint8_t>> saves;
  int64_t total_memory = 0;
  bool gave_memory_back = false;
};

CallFigures call_alone(const host::LoadedModule& module, const host::HostChallenge& challenge) {
  const host::CallOutcome outcome = host::call_entry_point(module, challenge.view(), {});
  return {outcome.succeeded, outcome.saves, outcome.after.total_memory_usage - outcome.before.total_memory_usage,
          outcome.after.curr_memory_usage == outcome.before.curr_memory_usage};
}

bool same_figures(const CallFigures& a, const CallFigures& b) {
  return a.succeeded == b.succeeded && a.saves == b.saves && a.total_memory == b.total_memory &&
         a.gave_memory_back == b.gave_memory_back;
}

// Many host threads inside the module at once, against a serial reference
// measured in the same process: every call succeeds and saves what it saves
// alone, the memory counters end exactly where the serial figures of the
// same calls put them, and fuel is consumed. A lost or torn counter update,
// or state that one call leaves to another, shows as a difference (the exact
// fuel and signature sums under threads are checked on the probe library,
// whose calls cost the same every time). The calls are small so that the
// thread sanitizer's build runs them quickly.
TEST(MeteredModule, ConcurrentCallsMatchTheSerialReference) {
  constexpr int thread_count = 32;
  constexpr int calls_per_thread = 200;
  constexpr int challenge_count = 7;
  const host::LoadedModule module = host::LoadedModule::open(METERED_MODULE_PATH);
  module.set_fuel(int64_t{1} << 50);
  std::vector<host::HostChallenge> challenges;
  for (int c = 0; c < challenge_count; ++c)
    challenges.push_back(random_challenge(12, 40, static_cast<uint32_t>(100 + c)));
  std::vector<CallFigures> reference;
  for (const host::HostChallenge& challenge : challenges) {
    reference.push_back(call_alone(module, challenge));
    ASSERT_TRUE(reference.back().succeeded);
    ASSERT_TRUE(reference.back().gave_memory_back);
    ASSERT_EQ(reference.back().saves.size(), 2u) << "the all-false save and a solution";
    ASSERT_TRUE(same_figures(reference.back(), call_alone(module, challenge)))
        << "a call alone gives the same figures each time";
  }
  const auto challenge_of = [](int thread, int call) { return (thread + call) % challenge_count; };

  const host::Counters before = module.read_counters();
  std::vector<int> mismatches(thread_count, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t)
    threads.emplace_back([&, t] {
      for (int call = 0; call < calls_per_thread; ++call) {
        const int c = challenge_of(t, call);
        const host::CallOutcome outcome = host::call_entry_point(module, challenges[c].view(), {});
        if (!outcome.succeeded || outcome.saves != reference[c].saves) ++mismatches[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  const host::Counters after = module.read_counters();

  int64_t expected_total = before.total_memory_usage;
  for (int t = 0; t < thread_count; ++t)
    for (int call = 0; call < calls_per_thread; ++call) expected_total += reference[challenge_of(t, call)].total_memory;
  EXPECT_EQ(mismatches, std::vector<int>(thread_count, 0));
  EXPECT_EQ(after.curr_memory_usage, before.curr_memory_usage);
  EXPECT_EQ(after.total_memory_usage, expected_total);
  EXPECT_GE(after.max_memory_usage, before.max_memory_usage);
  EXPECT_LT(after.fuel_remaining, before.fuel_remaining);
}

}  // namespace
