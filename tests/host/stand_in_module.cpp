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
//     test knows it runs and can later check that it is gone; the file
//     holds the challenge's variable count and the processors the run may
//     use ("10 3" for 10 variables on processor 3 alone, "10 0 1" for two).
#include <sched.h>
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

[[maybe_unused]] void announce_start(uint64_t variable_count) {
  const char* dir = std::getenv("STAND_IN_STARTED_DIR");
  if (dir == nullptr) return;
  std::string text = std::to_string(variable_count);
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) text += " " + std::to_string(cpu);
  const std::string path = std::string(dir) + "/" + std::to_string(getpid());
  if (FILE* file = std::fopen(path.c_str(), "w")) {
    std::fputs(text.c_str(), file);
    std::fclose(file);
  }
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
  announce_start(challenge->variable_count);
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
