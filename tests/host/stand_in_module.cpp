// A stand-in solver module for testing how the runner copes with a module's
// ways of ending. Every build saves an all-true assignment first; then
//   exhausting (the default): overdraws its budget, prints the signature line
//     and exits with status 87, as a metered module does;
//   helpless: the same, without its `help` export;
//   crashing (STAND_IN_CRASH): ends by SIGSEGV;
//   quitting (STAND_IN_QUIT): ends the process with status 0 from inside
//     the call, which must not pass for a run that completed;
//   looping (STAND_IN_LOOP): never returns, charging fuel as it goes, and
//     first creates the file named by STAND_IN_STARTED_DIR/<pid>, so that a
//     test knows it runs and can later check that it is gone.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "abi/boundary_layout.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int64_t __fuel_remaining = 10000;
EXPORT uint64_t __runtime_signature = 0x1234;
EXPORT int64_t __curr_memory_usage = 0;
EXPORT int64_t __total_memory_usage = 0;
EXPORT int64_t __max_memory_usage = 0;

namespace {

[[maybe_unused]] void announce_start() {
  const char* dir = std::getenv("STAND_IN_STARTED_DIR");
  if (dir == nullptr) return;
  const std::string path = std::string(dir) + "/" + std::to_string(getpid());
  if (FILE* file = std::fopen(path.c_str(), "w")) std::fclose(file);
}

}  // namespace

EXPORT sat_abi::ResultWord entry_point(const sat_abi::Challenge* challenge, void* callback_object,
                                       const sat_abi::SaveCallbackTable* callback_table,
                                       const sat_abi::HyperparameterText*) {
  std::vector<uint8_t> values(challenge->variable_count, 1);
  const sat_abi::Solution solution{{values.size(), values.data(), values.size()}};
  callback_table->invoke_shared(callback_object, &solution);
#if defined(STAND_IN_CRASH)
  // A sanitizer's handler would otherwise turn the signal into its report.
  signal(SIGSEGV, SIG_DFL);
  raise(SIGSEGV);
  return sat_abi::success;
#elif defined(STAND_IN_QUIT)
  std::exit(0);
#elif defined(STAND_IN_LOOP)
  announce_start();
  for (;;) {
    __atomic_fetch_sub(&__fuel_remaining, 1, __ATOMIC_RELAXED);
    usleep(1000);
  }
#else
  // Overdrawn by one whatever the budget was (the largest included, where
  // subtracting budget + 1 would overflow).
  __fuel_remaining = -1;
  std::printf("\nRuntime signature: %llu\n", static_cast<unsigned long long>(__runtime_signature));
  std::exit(87);
#endif
}

#ifndef WITHOUT_HELP
EXPORT void help() { std::puts("stand-in"); }
#endif
