// A stand-in solver module for testing how the runner copes with a module's
// ways of ending: built once as one that overdraws its budget (it saves an
// all-true assignment, prints the signature line and exits with status 87,
// as a metered module does), and once without its `help` export.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "abi/boundary_layout.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int64_t __fuel_remaining = 10000;
EXPORT uint64_t __runtime_signature = 0x1234;
EXPORT int64_t __curr_memory_usage = 0;
EXPORT int64_t __total_memory_usage = 0;
EXPORT int64_t __max_memory_usage = 0;

EXPORT sat_abi::ResultWord entry_point(const sat_abi::Challenge* challenge, void* callback_object,
                                       const sat_abi::SaveCallbackTable* callback_table,
                                       const sat_abi::HyperparameterText*) {
  std::vector<uint8_t> values(challenge->variable_count, 1);
  const sat_abi::Solution solution{{values.size(), values.data(), values.size()}};
  callback_table->invoke_shared(callback_object, &solution);
  __fuel_remaining -= __fuel_remaining + 1;
  std::printf("\nRuntime signature: %llu\n", static_cast<unsigned long long>(__runtime_signature));
  std::exit(87);
}

#ifndef WITHOUT_HELP
EXPORT void help() { std::puts("stand-in"); }
#endif
