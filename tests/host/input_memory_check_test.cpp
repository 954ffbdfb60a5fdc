// The memory check counts the module's working state from the module's own
// layout: if the solver's state gains or widens a per-variable array, this
// fails until the host's figures follow.
#include <gtest/gtest.h>

#include "algorithms/satisfiability/native_sat/solver_state.h"
#include "host/input_error.h"
#include "host/input_memory_check.h"

namespace {

template <typename Vec>
constexpr uint64_t element_bytes = sizeof(*std::declval<Vec&>().data());

TEST(MemoryCheck, PerVariableStateIsTheModulesLayout) {
  using State = native_sat::SolverState<uint8_t>;
  const uint64_t per_variable =
      element_bytes<decltype(State::forced_true)> + element_bytes<decltype(State::forced_false)> +
      element_bytes<decltype(State::assignment)> + element_bytes<decltype(State::pos_occurrences)> +
      element_bytes<decltype(State::neg_occurrences)>;
  EXPECT_EQ(host::module_bytes_per_variable, per_variable);
  EXPECT_EQ(host::module_bytes_per_variable, 51u);
}

// The two inputs that once ended in a failed allocation inside the module:
// a header of 2^31 - 1 variables with one clause, and the generator's
// largest variable count with no clauses. Both need over 100 GiB.
TEST(MemoryCheck, RefusesTheLargestVariableCountsWithTheNeedAndTheMemory) {
  for (const host::ChallengeSize size :
       {host::ChallengeSize{2147483647, 1, 1}, host::ChallengeSize{2147483646, 0, 0}}) {
    try {
      host::refuse_unless_solvable(size, "f.cnf:1");
      FAIL() << "accepted " << size.variables;
    } catch (const host::InputError& error) {
      EXPECT_TRUE(std::string_view(error.what())
                      .starts_with("f.cnf:1: a challenge of " + std::to_string(size.variables) + " variables and " +
                                   std::to_string(size.clauses) + " clauses needs about 102.0 GiB"))
          << error.what();
      EXPECT_NE(std::string_view(error.what()).find("51 bytes per variable"), std::string_view::npos) << error.what();
      EXPECT_NE(std::string_view(error.what()).find("more than this machine's"), std::string_view::npos)
          << error.what();
    }
  }
}

TEST(MemoryCheck, AcceptsWhatFitsWithRoomToSpare) {
  EXPECT_NO_THROW(host::refuse_unless_solvable({1000000, 4200000, 12600000}, "f.cnf"));
  EXPECT_NO_THROW(host::refuse_unless_records_fit({2147483647, 1, 1}, "f.cnf"));
}

}  // namespace
