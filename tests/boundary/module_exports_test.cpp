// The module's exports as a loader sees them: exactly the seven boundary
// symbols, counters that start at their initial values, and references from
// the module's own code that bind to its own counters, whatever else the
// process has loaded into the global scope.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/module_session.h"
#include "tests/metering/child_process.h"

namespace {

constexpr const char* counter_symbols[] = {"__fuel_remaining", "__runtime_signature", "__curr_memory_usage",
                                           "__total_memory_usage", "__max_memory_usage"};

struct BuiltModule {
  const char* name;
  const char* path;
};

// Test listings name a row by its name, not by its bytes.
void PrintTo(const BuiltModule& row, std::ostream* out) { *out << row.name; }

const BuiltModule built_modules[] = {{"metered", METERED_MODULE_PATH}, {"unmetered", UNMETERED_MODULE_PATH}};

std::string command_output(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string output;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

class BuiltModuleExports : public testing::TestWithParam<BuiltModule> {};

TEST_P(BuiltModuleExports, ExactlyTheSevenBoundarySymbols) {
  EXPECT_EQ(command_output(std::string("nm -D --defined-only --format=just-symbols ") + GetParam().path + " | sort"),
            "__curr_memory_usage\n__fuel_remaining\n__max_memory_usage\n__runtime_signature\n"
            "__total_memory_usage\nentry_point\nhelp\n");
}

// A dynamic relocation against a counter would let the loader point the
// module's own accesses at another object's definition.
TEST_P(BuiltModuleExports, NoDynamicRelocationNamesACounter) {
  const std::string relocations = command_output(std::string("readelf -rW ") + GetParam().path);
  ASSERT_NE(relocations.find("host_allocate"), std::string::npos) << "the listing names the symbols of relocations:\n"
                                                                  << relocations;
  for (const char* counter : counter_symbols)
    EXPECT_EQ(relocations.find(counter), std::string::npos) << counter << " in\n" << relocations;
}

INSTANTIATE_TEST_SUITE_P(Builds, BuiltModuleExports, testing::ValuesIn(built_modules),
                         [](const testing::TestParamInfo<BuiltModule>& info) { return info.param.name; });

TEST(ModuleExports, CountersStartAtTheirInitialValues) {
  const auto module = host::LoadedModule::open(UNMETERED_MODULE_PATH);
  const host::Counters counters = module.read_counters();
  EXPECT_EQ(counters.fuel_remaining, 10000);
  EXPECT_NE(counters.runtime_signature, 0u);
  EXPECT_EQ(counters.curr_memory_usage, 0);
}

bool same_counters(const host::Counters& a, const host::Counters& b) {
  return a.fuel_remaining == b.fuel_remaining && a.runtime_signature == b.runtime_signature &&
         a.curr_memory_usage == b.curr_memory_usage && a.total_memory_usage == b.total_memory_usage &&
         a.max_memory_usage == b.max_memory_usage;
}

// Two copies of the metered module (two files, so the loader keeps two
// objects), both in the global scope, the first loaded first: each call of
// either copy must charge that copy's counters and leave the other's alone.
// The child reports, per call, the fuel the caller used, the growth of its
// total memory, and whether the other copy's counters moved.
TEST(ModuleExports, TwoCopiesInTheGlobalScopeEachChargeTheirOwnCounters) {
  std::string pattern = (std::filesystem::temp_directory_path() / "module-copies-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path directory = pattern;
  const std::string copies[2] = {(directory / "first.so").string(), (directory / "second.so").string()};
  for (const std::string& copy : copies) std::filesystem::copy_file(METERED_MODULE_PATH, copy);

  const metering_test::ChildOutcome outcome = metering_test::run_in_child([&copies](
                                                                              const metering_test::Report& report) {
    for (const std::string& copy : copies)
      if (dlopen(copy.c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr) _exit(3);
    const host::LoadedModule modules[2] = {host::LoadedModule::open(copies[0]), host::LoadedModule::open(copies[1])};
    for (const host::LoadedModule& module : modules) module.set_fuel(int64_t{1} << 40);
    const uint8_t seed[32] = {};
    const host::HostChallenge challenge({{1, 2}, {-1, 2}, {1, -2}}, seed, 2);
    for (int call = 0; call < 4; ++call) {
      const host::LoadedModule& caller = modules[call % 2];
      const host::LoadedModule& other = modules[1 - call % 2];
      const host::Counters caller_before = caller.read_counters();
      const host::Counters other_before = other.read_counters();
      if (call < 2) {
        caller.help();
      } else if (!host::call_entry_point(caller, challenge.view(), {}).succeeded) {
        _exit(5);
      }
      const host::Counters caller_after = caller.read_counters();
      report(static_cast<uint64_t>(caller_before.fuel_remaining - caller_after.fuel_remaining));
      report(static_cast<uint64_t>(caller_after.total_memory_usage - caller_before.total_memory_usage));
      report(same_counters(other_before, other.read_counters()) ? 0 : 1);
    }
  });
  std::filesystem::remove_all(directory);
  ASSERT_EQ(outcome.exit_status, 0);
  ASSERT_EQ(outcome.reports.size(), 12u);
  const char* calls[4] = {"help of the first copy", "help of the second copy", "entry_point of the first copy",
                          "entry_point of the second copy"};
  for (int call = 0; call < 4; ++call) {
    const uint64_t* figures = &outcome.reports[3 * call];
    EXPECT_GT(static_cast<int64_t>(figures[0]), 0) << calls[call] << ": its own fuel";
    if (call >= 2) EXPECT_GT(static_cast<int64_t>(figures[1]), 0) << calls[call] << ": its memory";
    EXPECT_EQ(figures[2], 0u) << calls[call] << " moved the other copy's counters";
  }
}

}  // namespace
