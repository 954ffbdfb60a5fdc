// The entry point's saved fuzz inputs (seed corpus and past crashes) through
// the built modules, loaded the way the host loads them: besides the result
// and the saves, the module's own memory counter must come back to where it
// was, less the text buffer the module took over and released.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/module_session.h"
#include "tests/fuzz/challenge_decoder.h"

namespace {

using namespace fuzz_challenge;

// Neither directory is searched below its top level, and dot files are skipped. directory_iterator
// gives no fixed order, so the sort keeps the inputs in the same sequence from run to run.
std::vector<std::filesystem::path> saved_inputs() {
  std::vector<std::filesystem::path> inputs;
  for (const char* directory : {ENTRY_POINT_CORPUS, ENTRY_POINT_REGRESSIONS})
    for (const auto& entry : std::filesystem::directory_iterator(directory))
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

struct ModuleRow {
  const char* name;
  const char* path;
  bool counts_memory;  // the unmetered build has no accounting
  // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
  // raw bytes.
  friend void PrintTo(const ModuleRow& row, std::ostream* out) { *out << row.name; }
};

class SavedInputs : public testing::TestWithParam<ModuleRow> {};

TEST_P(SavedInputs, EndInSuccessOrTheBarrierErrorAndGiveTheirMemoryBack) {
  const auto module = host::LoadedModule::open(GetParam().path);
  const auto inputs = saved_inputs();
  ASSERT_FALSE(inputs.empty());
  for (const auto& path : inputs) {
    // One test walks through all the inputs, so the trace is what tells which file a failure
    // belongs to.
    SCOPED_TRACE(path.filename().string());
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ByteReader in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const Case c = decode(in);
    const TextChoice choice = text_choice(c);

    host::CallOptions options;
    options.fuel = int64_t{1} << 62;
    options.refuse_saves = c.refuse_saves;
    if (choice.present) {
      options.hyperparameters = std::string(choice.text);
      options.hyperparameter_spare_capacity = choice.spare;
    }
    uint8_t seed[32];
    std::copy(std::begin(c.seed), std::end(c.seed), seed);
    const host::HostChallenge challenge(c.clauses, seed, c.variable_count);
    const host::CallOutcome outcome = host::call_entry_point(module, challenge.view(), options);

    if (!outcome.succeeded) EXPECT_EQ(outcome.error_text, "Panic occurred calling solve_challenge");
    // Success is required only for a well-formed case whose text is not rejected. Otherwise either
    // ending passes, as long as a failure carries the panic text checked above.
    if (c.well_formed && !choice.rejected) EXPECT_TRUE(outcome.succeeded);
    for (const auto& assignment : outcome.saves) {
      EXPECT_EQ(assignment.size(), c.variable_count);
      EXPECT_TRUE(std::all_of(assignment.begin(), assignment.end(), [](uint8_t v) { return v <= 1; }));
    }
    // A lone save need not satisfy the clauses; from two saves on, the last one must.
    if (c.well_formed && outcome.saves.size() > 1) EXPECT_TRUE(satisfies(c.clauses, outcome.saves.back()));
    // The module releases the whole buffer, spare room included. A 10-byte text with a spare of 3
    // must leave the counter 13 lower, and without a text the counter must return exactly to its
    // start.
    const int64_t text_capacity = choice.present ? static_cast<int64_t>(choice.text.size() + choice.spare) : 0;
    if (GetParam().counts_memory)
      EXPECT_EQ(outcome.after.curr_memory_usage, outcome.before.curr_memory_usage - text_capacity);
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, SavedInputs,
                         testing::Values(ModuleRow{"metered", METERED_MODULE_PATH, true},
                                         ModuleRow{"unmetered", UNMETERED_MODULE_PATH, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
