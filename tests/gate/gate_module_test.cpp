// Large and hostile hyperparameter texts through the built modules, the way
// the host calls them: deep nesting, huge numbers and long strings neither
// crash nor exhaust the stack, and every byte the module took is given back
// (the current-usage counter ends lower by exactly the text's capacity,
// which the module released on the host's behalf).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "host/module_session.h"
#include "tests/gate/gate_texts.h"

namespace {

using gate_test::repeated;

struct LargeTextCase {
  const char* name;
  std::string text;
  bool accepted;
};

const LargeTextCase large_text_cases[] = {
    {"100000 open arrays", "{\"a\":" + repeated("[", 100000), false},
    {"100000 open objects", repeated("{\"a\":", 100000), false},
    {"100000 arrays at top level", repeated("[", 100000), false},
    {"127 levels", "{\"a\":" + repeated("[", 125) + "{}" + repeated("]", 125) + "}", true},
    {"a number of 100000 digits", "{\"n\":" + repeated("9", 100000) + "}", false},
    {"a fraction of 100000 digits", "{\"n\":0." + repeated("9", 100000) + "}", true},
    {"an exponent of 100000 digits", "{\"n\":1e" + repeated("9", 100000) + "}", false},
    {"a string of one million bytes", "{\"s\":\"" + repeated("x", 1000000) + "\"}", true},
    {"an unterminated string of one million bytes", "{\"s\":\"" + repeated("\\n", 500000), false},
    {"20000 keys",
     [] {
       std::string text = "{";
       for (int i = 20000; i > 0; --i) text += "\"k" + std::to_string(i) + "\":[" + std::to_string(i) + "],";
       return text + "\"k\":0}";
     }(),
     true},
};

void PrintTo(const LargeTextCase& c, std::ostream* out) { *out << c.name; }

class GateInModule : public testing::TestWithParam<LargeTextCase> {};

TEST_P(GateInModule, ReturnsAndGivesEveryByteBack) {
  const LargeTextCase& c = GetParam();
  const uint8_t seed[32] = {7};
  const host::HostChallenge challenge({{1, 2}, {-1, 2}}, seed, 2);
  for (const char* path : {METERED_MODULE_PATH, UNMETERED_MODULE_PATH}) {
    SCOPED_TRACE(path);
    const auto module = host::LoadedModule::open(path);
    host::CallOptions options;
    options.fuel = int64_t{1} << 60;
    options.hyperparameters = c.text;
    options.hyperparameter_spare_capacity = 3;
    const host::CallOutcome outcome = host::call_entry_point(module, challenge.view(), options);
    EXPECT_EQ(outcome.succeeded, c.accepted) << outcome.error_text;
    if (!c.accepted) EXPECT_EQ(outcome.error_text, "Panic occurred calling solve_challenge");
    // Only the metered module keeps the memory counters.
    if (std::string_view(path) == METERED_MODULE_PATH)
      EXPECT_EQ(outcome.after.curr_memory_usage - outcome.before.curr_memory_usage,
                -static_cast<int64_t>(c.text.size() + 3));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, GateInModule, testing::ValuesIn(large_text_cases),
                         [](const testing::TestParamInfo<LargeTextCase>& info) {
                           std::string name;
                           for (const char c : std::string_view(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
