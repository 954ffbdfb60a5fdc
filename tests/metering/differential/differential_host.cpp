// Hosts one program built as a shared library, metered or not, for the
// differential tests: writes the budget into __fuel_remaining, installs a
// recorder of every commit when the library has the tracing runtime, calls
// the program's main (renamed `program_main` when it was compiled) and, when
// the process ends, returns or runs out of fuel, writes one line of figures to
// standard error:
//
//   figures returned=R fuel=F signature=S current=C total=T peak=P commits=N
//           fuel_trace=H trace=H
//
// `fuel` is the budget less what is left; `fuel_trace` hashes the fuel of
// every commit in order and `trace` the fuel and signature of each, so that
// two builds whose sums agree but whose commits differ are told apart. The
// program's own output and the exhaustion line go to standard output as the
// program writes them. Exports the process allocator the metering's imports
// name, so that programs calling it directly load here.
//
//   differential_host LIBRARY [--budget N] [--trace FILE]
#include <dlfcn.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "abi/boundary_layout.h"

namespace {

using ProgramMain = int (*)(int, char**);
using Recorder = void (*)(int64_t, uint64_t);

struct Counters {
  int64_t* fuel_remaining = nullptr;
  uint64_t* runtime_signature = nullptr;
  int64_t* current = nullptr;
  int64_t* total = nullptr;
  int64_t* peak = nullptr;
};

struct Run {
  Counters counters;
  int64_t budget = int64_t{1} << 62;
  uint64_t commits = 0;
  uint64_t fuel_trace = 0xcbf29ce484222325ULL;
  uint64_t trace = 0xcbf29ce484222325ULL;
  std::FILE* trace_file = nullptr;
  bool returned = false;
  int result = 0;
};

Run run;

uint64_t mix(uint64_t hash, uint64_t word) {
  hash ^= word + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  return hash * 0x100000001b3ULL;
}

void record_commit(int64_t fuel, uint64_t signature) {
  ++run.commits;
  run.fuel_trace = mix(run.fuel_trace, static_cast<uint64_t>(fuel));
  run.trace = mix(mix(run.trace, static_cast<uint64_t>(fuel)), signature);
  if (run.trace_file != nullptr) std::fprintf(run.trace_file, "%" PRId64 " %" PRIu64 "\n", fuel, signature);
}

int64_t read_or_zero(const int64_t* counter) { return counter != nullptr ? *counter : 0; }

// Runs at the end of the process, whichever way it ends: after the program
// returned, and inside exit() when the budget ran out.
void write_figures() {
  const Counters& c = run.counters;
  const int64_t used = c.fuel_remaining != nullptr ? run.budget - *c.fuel_remaining : 0;
  std::fflush(stdout);
  if (run.trace_file != nullptr) std::fclose(run.trace_file);
  std::fprintf(stderr,
               "figures returned=%s fuel=%" PRId64 " signature=%" PRIu64 " current=%" PRId64 " total=%" PRId64
               " peak=%" PRId64 " commits=%" PRIu64 " fuel_trace=%" PRIx64 " trace=%" PRIx64 "\n",
               run.returned ? std::to_string(run.result).c_str() : "no", used,
               c.runtime_signature != nullptr ? *c.runtime_signature : 0, read_or_zero(c.current),
               read_or_zero(c.total), read_or_zero(c.peak), run.commits, run.fuel_trace, run.trace);
}

template <typename T>
T* symbol(void* library, const char* name) {
  return static_cast<T*>(dlsym(library, name));
}

int usage(const char* message) {
  std::fprintf(stderr, "differential_host: %s\nusage: differential_host LIBRARY [--budget N] [--trace FILE]\n",
               message);
  return 2;
}

}  // namespace

// The process allocator of the metering's imports, on the C library's.
extern "C" {
__attribute__((visibility("default"))) void* host_allocate(uint64_t size, uint64_t alignment) {
  return alignment <= alignof(std::max_align_t)
             ? std::malloc(size)
             : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
__attribute__((visibility("default"))) void* host_allocate_zeroed(uint64_t size, uint64_t alignment) {
  void* block = host_allocate(size, alignment);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}
__attribute__((visibility("default"))) void* host_reallocate(void* address, uint64_t, uint64_t, uint64_t new_size) {
  return std::realloc(address, new_size);
}
__attribute__((visibility("default"))) void host_release(void* address, uint64_t, uint64_t) { std::free(address); }
__attribute__((visibility("default"))) void host_allocation_failed(uint64_t size, uint64_t) {
  std::fprintf(stderr, "differential_host: allocation of %" PRIu64 " bytes failed\n", size);
  std::abort();
}
}

int main(int argc, char** argv) {
  if (argc < 2) return usage("no library given");
  const char* trace_path = nullptr;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) return usage("an option lacks its value");
    if (std::strcmp(argv[i], "--budget") == 0) {
      char* end = nullptr;
      run.budget = std::strtoll(argv[i + 1], &end, 10);
      if (*end != '\0') return usage("--budget takes an integer");
    } else if (std::strcmp(argv[i], "--trace") == 0) {
      trace_path = argv[i + 1];
    } else {
      return usage("unknown option");
    }
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "differential_host: cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  auto* program = reinterpret_cast<ProgramMain>(dlsym(library, "program_main"));
  if (program == nullptr) return usage("the library has no program_main");
  Counters& c = run.counters;
  c.fuel_remaining = symbol<int64_t>(library, "__fuel_remaining");
  c.runtime_signature = symbol<uint64_t>(library, "__runtime_signature");
  c.current = symbol<int64_t>(library, "__curr_memory_usage");
  c.total = symbol<int64_t>(library, "__total_memory_usage");
  c.peak = symbol<int64_t>(library, "__max_memory_usage");
  if (auto* recorder = symbol<Recorder>(library, "__metering_commit_recorder")) *recorder = record_commit;
  if (trace_path != nullptr && (run.trace_file = std::fopen(trace_path, "w")) == nullptr) {
    std::fprintf(stderr, "differential_host: cannot write %s\n", trace_path);
    return 2;
  }
  if (c.fuel_remaining != nullptr) *c.fuel_remaining = run.budget;
  std::atexit(write_figures);
  // csmith's main prints the checksum of every global with an argument "1".
  char name[] = "program";
  char verbose[] = "1";
  char* arguments[] = {name, verbose, nullptr};
  run.result = program(2, arguments);
  run.returned = true;
  return 0;
}
