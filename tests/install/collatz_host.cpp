// Loads the metered library the way a host loads a module (dlopen, the
// counters through dlsym) and checks both sides of the metering: work is
// charged to the budget, and a budget too small for the work ends the
// process with status 87.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace {

using Steps = uint64_t (*)(uint64_t);

struct Library {
  int64_t* fuel_remaining = nullptr;
  uint64_t* runtime_signature = nullptr;
  Steps collatz_total_steps = nullptr;
};

bool open_library(const char* path, Library& library) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return false;
  }
  library.fuel_remaining = static_cast<int64_t*>(dlsym(handle, "__fuel_remaining"));
  library.runtime_signature = static_cast<uint64_t*>(dlsym(handle, "__runtime_signature"));
  library.collatz_total_steps = reinterpret_cast<Steps>(dlsym(handle, "collatz_total_steps"));
  if (!library.fuel_remaining || !library.runtime_signature || !library.collatz_total_steps) {
    std::fprintf(stderr, "%s lacks the metering counters or its function: not metered\n", path);
    return false;
  }
  return true;
}

bool work_is_charged(const Library& library) {
  *library.fuel_remaining = int64_t{1} << 50;
  const uint64_t signature_before = *library.runtime_signature;
  const uint64_t steps = library.collatz_total_steps(1000);
  const int64_t used = (int64_t{1} << 50) - *library.fuel_remaining;
  std::printf("collatz_total_steps(1000) = %llu, fuel used %lld\n", static_cast<unsigned long long>(steps),
              static_cast<long long>(used));
  // Each of the steps runs at least one block of cost 1 or more.
  if (used < static_cast<int64_t>(steps) || *library.runtime_signature == signature_before) {
    std::fprintf(stderr, "the library's work was not charged\n");
    return false;
  }
  return true;
}

bool overdraft_exits_87(const Library& library) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    *library.fuel_remaining = 1000;
    library.collatz_total_steps(100000);
    _exit(0);  // reached only when the budget never ran out
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::printf("with a budget of 1000 the process ended with status %d\n", exit_status);
  return exit_status == 87;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: collatz_host LIBRARY\n");
    return 2;
  }
  Library library;
  if (!open_library(argv[1], library)) return 1;
  const bool charged = work_is_charged(library);
  const bool exhausted = overdraft_exits_87(library);
  return charged && exhausted ? 0 : 1;
}
