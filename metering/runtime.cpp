// The metering runtime: the exported counters, the per-thread meters, and
// the two routines that fold a thread's meters into the exported counters.
// The build weaves calls of __commit_tls into every other function of the
// module; these two routines are never metered themselves.
#include <pthread.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define METERING_EXPORT extern "C" __attribute__((visibility("default"), aligned(8)))

METERING_EXPORT int64_t __fuel_remaining = 10000;
METERING_EXPORT uint64_t __runtime_signature = 0x6e61746976655f73;  // "native_s"
METERING_EXPORT int64_t __curr_memory_usage = 0;
METERING_EXPORT int64_t __total_memory_usage = 0;
METERING_EXPORT int64_t __max_memory_usage = 0;

// Initial-exec keeps each block's metering a plain thread-pointer-relative
// access instead of a call of the dynamic TLS resolver; dlopen accepts it
// because the module's thread-local segment is tiny.
#define METERING_THREAD_LOCAL extern "C" __attribute__((visibility("hidden"), tls_model("initial-exec"))) __thread

METERING_THREAD_LOCAL int64_t __thread_local_fuel_used = 0;
METERING_THREAD_LOCAL uint64_t __thread_local_runtime_signature = 0;

// The thread that is ending the process for exhaustion, 0 before. Exit
// runs the process's exit handlers, and metered code among them commits
// again with the budget still overdrawn: that thread must not print a second
// line or call exit twice, so its later checks return and the handlers go
// on. Any other thread that overdraws meanwhile waits for the end.
static uintptr_t ending_thread = 0;

// The budget is overdrawn when the amount exceeds what was left before the
// subtraction. Deciding from the difference instead would let a budget near
// the most negative value wrap round to a huge remainder and run unlimited.
// The counter itself keeps the plain two's-complement difference.
// Not kept out of line: every commit inlines the subtraction and its test,
// with the end of the run laid out as cold code. (The end stays inside this
// routine, not in a helper of its own, since every other function of the
// module is metered and would commit from within the commit.)
extern "C" __attribute__((visibility("hidden"))) void __check_fuel(int64_t amount) {
  const int64_t before = __atomic_fetch_sub(&__fuel_remaining, amount, __ATOMIC_RELAXED);
  if (before >= amount) [[likely]]
    return;
  const auto self = static_cast<uintptr_t>(pthread_self());
  uintptr_t expected = 0;
  if (!__atomic_compare_exchange_n(&ending_thread, &expected, self, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    if (expected == self) return;
    for (;;) pause();
  }
  std::printf("\nRuntime signature: %lu\n",
              static_cast<unsigned long>(__atomic_load_n(&__runtime_signature, __ATOMIC_RELAXED)));
  std::exit(87);
}

#ifdef METERING_TRACE_COMMITS
// The tracing build, for the differential tests: every commit hands the
// figures it is about to fold to a recorder the host installs, so that two
// builds of one program can be compared commit by commit, not only by their
// sums, in which differences may cancel. The product runtime has none of it.
METERING_EXPORT void (*__metering_commit_recorder)(int64_t fuel, uint64_t signature) = nullptr;
#endif

// Fuel before signature: the signature printed on exhaustion is the global
// one without this thread's pending part.
extern "C" __attribute__((visibility("hidden"), noinline)) void __commit_tls() {
#ifdef METERING_TRACE_COMMITS
  if (__metering_commit_recorder != nullptr)
    __metering_commit_recorder(__thread_local_fuel_used, __thread_local_runtime_signature);
#endif
  const int64_t fuel = __thread_local_fuel_used;
  if (fuel >= 1) {
    __check_fuel(fuel);
    __thread_local_fuel_used = 0;
  }
  const uint64_t signature = __thread_local_runtime_signature;
  if (signature != 0) {
    __atomic_fetch_xor(&__runtime_signature, signature, __ATOMIC_RELAXED);
    __thread_local_runtime_signature = 0;
  }
}
