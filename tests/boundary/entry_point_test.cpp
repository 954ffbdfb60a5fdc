// The calling contract of entry_point and help, exercised through the built
// module exactly as a host loads it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/module_session.h"

namespace {

constexpr const char* barrier_message = "Panic occurred calling solve_challenge";
constexpr const char* required_success = "an operation that required success received an error";
constexpr uint8_t zero_seed[32] = {};
// Enough for every call here; the default budget would end the process.
constexpr int64_t ample_fuel = int64_t{1} << 40;

const host::LoadedModule& metered_module() {
  static const host::LoadedModule module = host::LoadedModule::open(METERED_MODULE_PATH);
  return module;
}

// Collects what the process writes to one file descriptor while it lives.
class CapturedOutput {
 public:
  explicit CapturedOutput(int fd) : fd_(fd), saved_(dup(fd)) {
    std::fflush(nullptr);
    file_ = std::tmpfile();
    dup2(fileno(file_), fd_);
  }
  ~CapturedOutput() {
    restore();
    std::fclose(file_);
  }
  std::string text() {
    restore();
    std::string content;
    std::rewind(file_);
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file_)) > 0;) content.append(chunk, n);
    return content;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  int fd_;
  int saved_;
  std::FILE* file_;
};

// A formula the solver gives up on at once: the empty clause makes it
// unsatisfiable, so the call ends after the initial all-false save.
host::HostChallenge unsatisfiable_challenge(uint64_t variable_count = 4) {
  return host::HostChallenge({{1, 2}, {}}, zero_seed, variable_count);
}

host::CallOptions with_ample_fuel() {
  host::CallOptions options;
  options.fuel = ample_fuel;
  return options;
}

host::CallOutcome call_with_text(const std::string& text, uint64_t spare_capacity = 0) {
  const auto challenge = unsatisfiable_challenge();
  host::CallOptions options = with_ample_fuel();
  options.hyperparameters = text;
  options.hyperparameter_spare_capacity = spare_capacity;
  return host::call_entry_point(metered_module(), challenge.view(), options);
}

TEST(EntryPoint, AbsentHyperparametersReachTheSolver) {
  const auto challenge = unsatisfiable_challenge(4);
  const auto outcome = host::call_entry_point(metered_module(), challenge.view(), with_ample_fuel());
  ASSERT_TRUE(outcome.succeeded) << outcome.error_text;
  ASSERT_EQ(outcome.saves.size(), 1u);
  EXPECT_EQ(outcome.saves[0], std::vector<uint8_t>(4, 0));
}

TEST(EntryPoint, AcceptedTextsReachTheSolver) {
  for (const std::string text :
       {"{}", " \t\r\n{\"b\": [1, 2.5, null], \"a\": {\"x\": true}}\n ", "{\"seed\": 1, \"seed\": 2}"}) {
    const auto outcome = call_with_text(text);
    EXPECT_TRUE(outcome.succeeded) << text << ": " << outcome.error_text;
    EXPECT_EQ(outcome.saves.size(), 1u) << text;
  }
}

struct RejectedText {
  const char* name;
  std::string text;
  const char* reported;  // the end of the fatal error report's message
};

TEST(EntryPoint, RejectedTextsEndInTheBarrierBeforeTheSolver) {
  const RejectedText cases[] = {
      {"empty", "", "EOF while parsing a value at line 1 column 1"},
      {"whitespace only", " \n\t\r", "EOF while parsing a value at line 2 column 3"},
      {"array at top level", "[]", "expected a map at line 1 column 1"},
      {"form feed before the object", "\f{}", "expected a map at line 1 column 1"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "expected a map at line 1 column 1"},
      {"second object", "{}\n{}", "trailing characters at line 2 column 1"},
      {"unterminated object", "{\"a\": 1", "EOF while parsing an object at line 1 column 8"},
  };
  for (const auto& c : cases) {
    CapturedOutput standard_error(STDERR_FILENO);
    const auto outcome = call_with_text(c.text);
    const std::string report = standard_error.text();
    EXPECT_FALSE(outcome.succeeded) << c.name;
    EXPECT_EQ(outcome.error_text, barrier_message) << c.name;
    EXPECT_TRUE(outcome.saves.empty()) << c.name;
    EXPECT_NE(report.find(std::string(required_success) + ": "), std::string::npos) << c.name << ": " << report;
    EXPECT_NE(report.find(std::string(c.reported) + "\n"), std::string::npos) << c.name << ": " << report;
  }
}

// A host may call in while it handles an exception of its own; the failure
// must still end in the barrier rather than stop the process.
TEST(EntryPoint, RejectedTextInsideAHandlerOfTheHostEndsInTheBarrier) {
  try {
    throw std::runtime_error("the host's own exception");
  } catch (const std::runtime_error&) {
    CapturedOutput standard_error(STDERR_FILENO);
    const std::string rejected = "[]";
    const auto outcome = call_with_text(rejected);
    EXPECT_EQ(outcome.error_text, barrier_message);
    EXPECT_EQ(outcome.after.curr_memory_usage - outcome.before.curr_memory_usage,
              -static_cast<int64_t>(rejected.size()))
        << "only the host's text buffer is given back, and nothing stays held";
  }
}

TEST(EntryPoint, EmptyTextWithoutBufferIsRejectedAndReleasesNothing) {
  const auto challenge = unsatisfiable_challenge();
  const sat_abi::HyperparameterText text{0, nullptr, 0};
  int recorded = 0;
  const sat_abi::SaveCallbackTable table = {[](void*) {},
                                            0,
                                            1,
                                            nullptr,
                                            nullptr,
                                            [](void* counter, const sat_abi::Solution*) -> sat_abi::ResultWord {
                                              ++*static_cast<int*>(counter);
                                              return sat_abi::success;
                                            }};
  metered_module().set_fuel(ample_fuel);
  const auto before = metered_module().read_counters();
  sat_abi::ResultWord result;
  {
    CapturedOutput standard_error(STDERR_FILENO);
    result = metered_module().entry_point(&challenge.view(), &recorded, &table, &text);
  }
  ASSERT_NE(result, sat_abi::success);
  EXPECT_EQ(host::display_error(sat_abi::error_of(result)), barrier_message);
  sat_abi::error_of(result)->table->release(sat_abi::error_of(result));
  EXPECT_EQ(recorded, 0);
  EXPECT_EQ(metered_module().read_counters().curr_memory_usage, before.curr_memory_usage);
}

TEST(EntryPoint, RefusedSavesChangeNothing) {
  const auto challenge = unsatisfiable_challenge(6);
  host::CallOptions refusing = with_ample_fuel();
  refusing.refuse_saves = true;
  const auto accepted = host::call_entry_point(metered_module(), challenge.view(), with_ample_fuel());
  const auto refused = host::call_entry_point(metered_module(), challenge.view(), refusing);
  EXPECT_TRUE(refused.succeeded) << refused.error_text;
  EXPECT_EQ(refused.saves, accepted.saves);
}

TEST(EntryPoint, VariableCountBeyondTheAddressableIsAFatalError) {
  const auto challenge = unsatisfiable_challenge(uint64_t{1} << 63);
  CapturedOutput standard_error(STDERR_FILENO);
  const auto outcome = host::call_entry_point(metered_module(), challenge.view(), with_ample_fuel());
  const std::string report = standard_error.text();
  EXPECT_EQ(outcome.error_text, barrier_message);
  EXPECT_TRUE(outcome.saves.empty());
  EXPECT_NE(report.find("capacity overflow"), std::string::npos) << report;
}

TEST(Help, WritesOneFixedLinePerCall) {
  CapturedOutput standard_output(STDOUT_FILENO);
  metered_module().help();
  metered_module().help();
  EXPECT_EQ(standard_output.text(), "No help information available.\nNo help information available.\n");
}

// The module releases the host's text buffer, which it never counted in.
TEST(EntryPointMemory, ReleasedTextLowersCurrentUsageByItsCapacity) {
  for (const uint64_t spare : {0, 7}) {
    const auto outcome = call_with_text("{\"a\": [1, 2, 3]}", spare);
    ASSERT_TRUE(outcome.succeeded) << outcome.error_text;
    const int64_t capacity = static_cast<int64_t>(std::strlen("{\"a\": [1, 2, 3]}") + spare);
    EXPECT_EQ(outcome.after.curr_memory_usage - outcome.before.curr_memory_usage, -capacity);
  }
}

// The error object stays counted until the host releases it, and releasing
// it runs (and meters) module code after entry_point has returned.
TEST(EntryPointMemory, ErrorObjectIsCountedUntilTheHostReleasesIt) {
  const auto challenge = unsatisfiable_challenge();
  const sat_abi::HyperparameterText absent{sat_abi::hyperparameters_absent, nullptr, 0};
  const sat_abi::SaveCallbackTable ignore_saves = {
      [](void*) {}, 0,       1,
      nullptr,      nullptr, [](void*, const sat_abi::Solution*) -> sat_abi::ResultWord { return sat_abi::success; }};
  auto overflowing = challenge.view();
  overflowing.variable_count = uint64_t{1} << 63;
  metered_module().set_fuel(ample_fuel);
  const auto before = metered_module().read_counters();
  sat_abi::ResultWord result;
  {
    CapturedOutput standard_error(STDERR_FILENO);
    result = metered_module().entry_point(&overflowing, nullptr, &ignore_saves, &absent);
  }
  ASSERT_NE(result, sat_abi::success);
  const auto returned = metered_module().read_counters();
  EXPECT_GT(returned.curr_memory_usage, before.curr_memory_usage);
  sat_abi::error_of(result)->table->release(sat_abi::error_of(result));
  const auto released = metered_module().read_counters();
  EXPECT_EQ(released.curr_memory_usage, before.curr_memory_usage);
  EXPECT_LT(released.fuel_remaining, returned.fuel_remaining);
}

// A failure unwinds with a payload the module allocates (and counts) and
// gives back as the barrier catches it, before it builds the error object.
// From zeroed counters, a challenge whose variable count overflows the first
// allocation fails before anything else is allocated: the bytes allocated
// exceed what the returned error object still holds (the payload was
// counted), and the peak, which each allocation raises to the usage before
// it, never held the payload and the error object together.
TEST(EntryPointMemory, FailurePayloadIsCountedAndGivenBackBeforeTheErrorObject) {
  const auto challenge = unsatisfiable_challenge(uint64_t{1} << 63);
  const sat_abi::HyperparameterText absent{sat_abi::hyperparameters_absent, nullptr, 0};
  const sat_abi::SaveCallbackTable ignore_saves = {
      [](void*) {}, 0,       1,
      nullptr,      nullptr, [](void*, const sat_abi::Solution*) -> sat_abi::ResultWord { return sat_abi::success; }};
  metered_module().set_fuel(ample_fuel);
  metered_module().reset_memory_counters();
  sat_abi::ResultWord result;
  {
    CapturedOutput standard_error(STDERR_FILENO);
    result = metered_module().entry_point(&challenge.view(), nullptr, &ignore_saves, &absent);
  }
  ASSERT_NE(result, sat_abi::success);
  const auto returned = metered_module().read_counters();
  const int64_t error_object_bytes = returned.curr_memory_usage;
  EXPECT_GT(error_object_bytes, 0);
  EXPECT_GT(returned.total_memory_usage, error_object_bytes) << "the payload was counted";
  EXPECT_LE(returned.max_memory_usage, error_object_bytes)
      << "the payload was still held when the error object was built";
  sat_abi::error_of(result)->table->release(sat_abi::error_of(result));
  EXPECT_EQ(metered_module().read_counters().curr_memory_usage, 0);
}

// The module never resets a counter: a second call carries on from the first.
TEST(EntryPointMemory, SecondCallCarriesTheCountersOn) {
  const auto challenge = unsatisfiable_challenge();
  const auto first = host::call_entry_point(metered_module(), challenge.view(), with_ample_fuel());
  const auto second = host::call_entry_point(metered_module(), challenge.view(), {});
  EXPECT_EQ(second.before.total_memory_usage, first.after.total_memory_usage);
  EXPECT_EQ(second.after.total_memory_usage - second.before.total_memory_usage,
            first.after.total_memory_usage - first.before.total_memory_usage);
  EXPECT_EQ(second.before.fuel_remaining, first.after.fuel_remaining);
  EXPECT_LT(second.after.fuel_remaining, second.before.fuel_remaining);
  EXPECT_EQ(second.after.curr_memory_usage, first.before.curr_memory_usage);
}

// A failed print cannot be returned to the host from help: the process stops.
TEST(HelpDeathTest, AFailedPrintStopsTheProcess) {
  EXPECT_EXIT(
      {
        close(STDOUT_FILENO);
        metered_module().help();
      },
      testing::KilledBySignal(SIGABRT), "failed printing to stdout");
}

}  // namespace
