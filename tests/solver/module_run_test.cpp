// The solver as the host sees it: the built modules loaded and called
// through entry_point, saves recorded by the host, counters read afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "challenges/satisfiability/instance_generator.h"
#include "host/module_session.h"
#include "solver_test_support.h"

namespace {

using solver_test::Table;

const uint8_t zero_seed[32] = {};

struct ModuleCall {
  const char* name;
  uint64_t variable_count;
  Table clauses;
  bool succeeded;
  size_t saves;
  std::string hyperparameters;  // empty: absent
};

void PrintTo(const ModuleCall& row, std::ostream* out) { *out << row.name; }

class ModuleRun : public ::testing::TestWithParam<ModuleCall> {};

// Every buffer the module allocated is released again by the time
// entry_point returns, on the error path as on the others.
TEST_P(ModuleRun, EndsAsExpectedAndReleasesEverything) {
  const ModuleCall& c = GetParam();
  for (const char* path : {METERED_MODULE_PATH, UNMETERED_MODULE_PATH}) {
    const auto module = host::LoadedModule::open(path);
    const host::HostChallenge challenge(c.clauses, zero_seed, c.variable_count);
    host::CallOptions options;
    options.fuel = int64_t{1} << 40;
    if (!c.hyperparameters.empty()) options.hyperparameters = c.hyperparameters;
    const host::CallOutcome outcome = host::call_entry_point(module, challenge.view(), options);
    EXPECT_EQ(outcome.succeeded, c.succeeded) << path;
    if (!c.succeeded) EXPECT_EQ(outcome.error_text, "Panic occurred calling solve_challenge");
    ASSERT_EQ(outcome.saves.size(), c.saves) << path;
    EXPECT_EQ(outcome.saves[0], std::vector<uint8_t>(c.variable_count, 0));
    if (c.saves == 2) EXPECT_TRUE(solver_test::satisfies(c.clauses, outcome.saves[1]));
    // The hyperparameter text buffer is the host's allocation, released by
    // the module: that release is the only change the call leaves.
    // Only the metered build keeps the memory counters.
    const int64_t handed_over = static_cast<int64_t>(c.hyperparameters.size());
    if (path == std::string(METERED_MODULE_PATH))
      EXPECT_EQ(outcome.after.curr_memory_usage, outcome.before.curr_memory_usage - handed_over);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleRun,
    ::testing::Values(ModuleCall{"LiteralAboveVariableCount", 3, {{1, 2}, {3, 4}}, false, 1, ""},
                      ModuleCall{"NoVariables", 0, {}, true, 2, ""},
                      ModuleCall{"EmptyClause", 2, {{1, 2}, {}}, true, 1, ""},
                      ModuleCall{"Satisfiable", 4, {{1, 2}, {-1, 3}, {-3, -2}, {4, -1}, {2, 4}}, true, 2, ""},
                      ModuleCall{"HyperparametersChangeNothing",
                                 4,
                                 {{1, 2}, {-1, 3}, {-3, -2}, {4, -1}, {2, 4}},
                                 true,
                                 2,
                                 R"({"noise": 0.9, "max_flips": 1})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleRun, ZeroSeedWholeRunMatchesInBothBuilds) {
  satisfiability::Challenge generated = satisfiability::generate_instance(zero_seed, {20, 3000});
  Table clauses;
  for (uint64_t i = 0; i < generated.clauses.length; ++i)
    clauses.emplace_back(generated.clauses.data[i].data,
                         generated.clauses.data[i].data + generated.clauses.data[i].length);
  satisfiability::release_challenge(generated);
  const host::HostChallenge challenge(clauses, zero_seed, 20);
  for (const bool refuse : {false, true}) {
    for (const char* path : {METERED_MODULE_PATH, UNMETERED_MODULE_PATH}) {
      const auto module = host::LoadedModule::open(path);
      host::CallOptions options;
      options.fuel = int64_t{1} << 40;
      options.refuse_saves = refuse;
      const host::CallOutcome outcome = host::call_entry_point(module, challenge.view(), options);
      EXPECT_TRUE(outcome.succeeded) << path;
      ASSERT_EQ(outcome.saves.size(), 2u) << path;
      EXPECT_EQ(solver_test::true_variables(outcome.saves[1]), (std::vector<uint64_t>{1, 2, 8, 9, 10, 11, 13, 14}))
          << path;
      if (path == std::string(METERED_MODULE_PATH))
        EXPECT_EQ(outcome.after.curr_memory_usage, outcome.before.curr_memory_usage);
    }
  }
}

}  // namespace
