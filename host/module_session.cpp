/*
 * Loads a solver module, calls its entry point once and collects what the call leaves behind.
 * LoadedModule::open resolves the functions and the addresses of the module's counters;
 * call_entry_point_into writes the budget, lends the module a SaveRecorder on its own stack, and
 * reads the counters on both sides of the call. Saves travel through the callback table into the
 * outcome while the module is still running, and an error comes back as an object that is
 * displayed through its own table and then released.
 */
#include "host/module_session.h"

#include <dlfcn.h>
#include <time.h>

#include <chrono>
#include <cstring>

namespace host {
namespace {

template <typename T>
T* resolve(void* handle, const std::string& path, const char* symbol) {
  void* address = dlsym(handle, symbol);
  if (address == nullptr) throw ModuleError("module " + path + " does not export the symbol '" + symbol + "'");
  return reinterpret_cast<T*>(address);
}

// Relaxed order makes each load indivisible but orders nothing else, so several counters read in a
// row are not one joint snapshot.
int64_t load_relaxed(const int64_t* counter) { return __atomic_load_n(counter, __ATOMIC_RELAXED); }

// The save callback object: it keeps a copy of every assignment it is shown.
struct SaveRecorder {
  std::vector<std::vector<uint8_t>>* saves;
  bool refuse;
  const CallObserver* observer;
};

// The header is the first member, so the pointer to it that the module receives can be cast back
// to the whole object on release.
struct RefusedSave {
  sat_abi::ErrorObject header;
};

constexpr const char refused_text[] = "the host refused the save";

void release_refused_save(sat_abi::ErrorObject* error) { delete reinterpret_cast<RefusedSave*>(error); }

// Returns the full length even when the buffer is shorter, so the caller can tell the text was
// cut: a capacity of 10 receives 10 bytes and the answer 25. No terminating zero is written.
uint64_t display_refused_save(const sat_abi::ErrorObject*, char* buffer, uint64_t capacity) {
  const uint64_t length = sizeof refused_text - 1;
  std::memcpy(buffer, refused_text, capacity < length ? capacity : length);
  return length;
}

constexpr sat_abi::ErrorTable refused_save_table = {release_refused_save, display_refused_save};

// The assignment is copied because the recorder keeps it beyond this call. A refused save is
// recorded and passed to the observer too; only the answer to the module differs, a new error
// object that its receiver frees through refused_save_table.
sat_abi::ResultWord record_save(void* object, const sat_abi::Solution* solution) {
  auto* recorder = static_cast<SaveRecorder*>(object);
  const auto& assignment = solution->assignment;
  recorder->saves->emplace_back(assignment.data, assignment.data + assignment.length);
  if (recorder->observer->saved) recorder->observer->saved(recorder->saves->back());
  if (!recorder->refuse) return sat_abi::success;
  return sat_abi::result_of(&(new RefusedSave{{&refused_save_table}})->header);
}

// Nothing to free: the recorder belongs to the stack frame of call_entry_point_into.
void release_recorder(void*) {}

constexpr sat_abi::SaveCallbackTable recorder_table = {release_recorder, sizeof(SaveRecorder), alignof(SaveRecorder),
                                                       record_save,      record_save,          record_save};

// The text buffer comes from the shared allocator, because the module
// releases it.
sat_abi::HyperparameterText make_text_record(const CallOptions& options) {
  // Three cases stay distinct: no text is marked absent, an empty text without spare room is a
  // present record with no buffer, and 10 bytes of text with 6 spare give capacity 16 and length
  // 10.
  if (!options.hyperparameters) return {sat_abi::hyperparameters_absent, nullptr, 0};
  const std::string& text = *options.hyperparameters;
  const uint64_t capacity = text.size() + options.hyperparameter_spare_capacity;
  if (capacity == 0) return {0, nullptr, 0};
  auto* buffer = static_cast<uint8_t*>(host_allocate(capacity, 1));
  if (buffer == nullptr) host_allocation_failed(capacity, 1);
  std::memcpy(buffer, text.data(), text.size());
  return {capacity, buffer, text.size()};
}

}  // namespace

LoadedModule LoadedModule::open(const std::string& path) {
  // RTLD_NOW makes a module with unresolved functions fail here instead of in the middle of a run;
  // RTLD_LOCAL keeps its exports from resolving symbols of libraries loaded later. The handle is
  // not closed here, so the resolved pointers stay usable, and copies of a LoadedModule share the
  // same counters.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw ModuleError("cannot load module " + path + ": " + dlerror());
  LoadedModule module;
  module.path_ = path;
  module.entry_point = reinterpret_cast<sat_abi::EntryPoint>(resolve<void>(handle, path, sat_abi::entry_point_symbol));
  module.help = reinterpret_cast<sat_abi::HelpFunction>(resolve<void>(handle, path, sat_abi::help_symbol));
  module.fuel_remaining_ = resolve<int64_t>(handle, path, sat_abi::fuel_remaining_symbol);
  module.runtime_signature_ = resolve<uint64_t>(handle, path, sat_abi::runtime_signature_symbol);
  module.curr_memory_usage_ = resolve<int64_t>(handle, path, sat_abi::curr_memory_usage_symbol);
  module.total_memory_usage_ = resolve<int64_t>(handle, path, sat_abi::total_memory_usage_symbol);
  module.max_memory_usage_ = resolve<int64_t>(handle, path, sat_abi::max_memory_usage_symbol);
  return module;
}

Counters LoadedModule::read_counters() const {
  return {load_relaxed(fuel_remaining_), __atomic_load_n(runtime_signature_, __ATOMIC_RELAXED),
          load_relaxed(curr_memory_usage_), load_relaxed(total_memory_usage_), load_relaxed(max_memory_usage_)};
}

void LoadedModule::set_fuel(int64_t budget) const { __atomic_store_n(fuel_remaining_, budget, __ATOMIC_RELAXED); }

void LoadedModule::reset_memory_counters() const {
  __atomic_store_n(curr_memory_usage_, 0, __ATOMIC_RELAXED);
  __atomic_store_n(total_memory_usage_, 0, __ATOMIC_RELAXED);
  __atomic_store_n(max_memory_usage_, 0, __ATOMIC_RELAXED);
}

std::string display_error(const sat_abi::ErrorObject* error) {
  // A display text longer than this is cut: it is shown to a person.
  constexpr uint64_t longest_display = uint64_t{1} << 20;
  std::string text(256, '\0');
  // A length above the capacity means the text was cut. A text of 300 bytes overflows the first
  // 256, so the buffer grows to 300 and the text is displayed again.
  uint64_t length = error->table->display(error, text.data(), text.size());
  if (length > text.size()) {
    text.resize(length < longest_display ? length : longest_display);
    length = error->table->display(error, text.data(), text.size());
  }
  // Trims the unused tail of a short text, and keeps the length within the buffer when the text
  // exceeds even the longest display.
  text.resize(length < text.size() ? length : text.size());
  return text;
}

namespace {

// Counts the processor time of every thread of the process, so a difference of two readings can
// exceed the elapsed time.
double processor_seconds_now() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

CallOutcome call_entry_point(const LoadedModule& module, const sat_abi::Challenge& challenge,
                             const CallOptions& options) {
  CallOutcome outcome;
  call_entry_point_into(module, challenge, options, outcome);
  return outcome;
}

void call_entry_point_into(const LoadedModule& module, const sat_abi::Challenge& challenge, const CallOptions& options,
                           CallOutcome& outcome, const CallObserver& observer) {
  // The budget is written before the counters are read, so `before` already shows it. Without a
  // budget the module's present value stands.
  if (options.fuel) module.set_fuel(*options.fuel);
  SaveRecorder recorder{&outcome.saves, options.refuse_saves, &observer};
  const sat_abi::HyperparameterText text = make_text_record(options);
  outcome.before = module.read_counters();
  if (observer.started) observer.started(outcome.before);
  // The steady clock is unaffected by changes to the system time. It starts first and stops last,
  // so the processor time is measured within the elapsed time.
  const auto start = std::chrono::steady_clock::now();
  const double processor_start = processor_seconds_now();
  const sat_abi::ResultWord result = module.entry_point(&challenge, &recorder, &recorder_table, &text);
  outcome.processor_seconds = processor_seconds_now() - processor_start;
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (result == sat_abi::success) {
    outcome.succeeded = true;
  } else {
    sat_abi::ErrorObject* error = sat_abi::error_of(result);
    // The text is copied out first, because the error object must not be used after its release.
    outcome.error_text = display_error(error);
    error->table->release(error);
  }
  outcome.after = module.read_counters();
}

}  // namespace host
