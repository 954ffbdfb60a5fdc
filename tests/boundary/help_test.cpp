// The help text through the module's standard output writer, each case in
// a fresh process so that its first print is the process's first: the
// writer is set up once and stays, and prints on many threads at once come
// out as whole lines without any print waiting for another.
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/module_session.h"
#include "tests/metering/child_process.h"

namespace {

using metering_test::ChildOutcome;
using metering_test::Report;

constexpr const char* help_line = "No help information available.\n";

std::string repeated_help_lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += help_line;
  return lines;
}

void report_memory(const host::LoadedModule& module, const Report& report) {
  const host::Counters counters = module.read_counters();
  report(static_cast<uint64_t>(counters.curr_memory_usage));
  report(static_cast<uint64_t>(counters.total_memory_usage));
}

// The first print allocates the writer's buffer, which stays counted; later
// prints allocate nothing.
TEST(HelpWriter, FirstPrintSetsUpTheWriterOnceAndItStays) {
  const ChildOutcome outcome = metering_test::run_in_child([](const Report& report) {
    const host::LoadedModule module = host::LoadedModule::open(METERED_MODULE_PATH);
    module.set_fuel(int64_t{1} << 40);
    module.help();
    report_memory(module, report);
    for (int call = 0; call < 3; ++call) module.help();
    report_memory(module, report);
  });
  ASSERT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.standard_output, repeated_help_lines(4));
  ASSERT_EQ(outcome.reports.size(), 4u);
  EXPECT_GT(static_cast<int64_t>(outcome.reports[0]), 0) << "the buffer is counted";
  EXPECT_EQ(outcome.reports[1], outcome.reports[0]);
  EXPECT_EQ(outcome.reports[2], outcome.reports[0]) << "the buffer stays, and no other";
  EXPECT_EQ(outcome.reports[3], outcome.reports[1]);
}

// Prints on many threads at once: every line comes out whole, nothing more
// is allocated, and the fuel they use stays within twice what the same
// prints use one after another. A print that waited for another (spinning
// on a busy writer) would be charged for every turn of its wait.
TEST(HelpWriter, ConcurrentPrintsWriteWholeLinesWithoutWaiting) {
  constexpr int serial_calls = 64;
  constexpr int thread_count = 32;
  constexpr int calls_per_thread = 50;
  const ChildOutcome outcome = metering_test::run_in_child([](const Report& report) {
    const host::LoadedModule module = host::LoadedModule::open(METERED_MODULE_PATH);
    module.set_fuel(int64_t{1} << 40);
    module.help();
    const int64_t before_serial = module.read_counters().fuel_remaining;
    for (int call = 0; call < serial_calls; ++call) module.help();
    const int64_t before_threads = module.read_counters().fuel_remaining;
    report(static_cast<uint64_t>(before_serial - before_threads));
    report_memory(module, report);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t)
      threads.emplace_back([&module] {
        for (int call = 0; call < calls_per_thread; ++call) module.help();
      });
    for (std::thread& thread : threads) thread.join();
    report(static_cast<uint64_t>(before_threads - module.read_counters().fuel_remaining));
    report_memory(module, report);
  });
  ASSERT_EQ(outcome.exit_status, 0);
  const int concurrent_calls = thread_count * calls_per_thread;
  EXPECT_EQ(outcome.standard_output, repeated_help_lines(1 + serial_calls + concurrent_calls));
  ASSERT_EQ(outcome.reports.size(), 6u);
  const auto serial_fuel = static_cast<int64_t>(outcome.reports[0]);
  const auto concurrent_fuel = static_cast<int64_t>(outcome.reports[3]);
  EXPECT_GT(serial_fuel, 0);
  EXPECT_GT(concurrent_fuel, 0);
  EXPECT_LE(concurrent_fuel * serial_calls, 2 * serial_fuel * concurrent_calls)
      << "serial " << serial_fuel << " for " << serial_calls << " calls, concurrent " << concurrent_fuel << " for "
      << concurrent_calls;
  EXPECT_EQ(outcome.reports[4], outcome.reports[1]) << "current memory";
  EXPECT_EQ(outcome.reports[5], outcome.reports[2]) << "total memory";
}

}  // namespace
