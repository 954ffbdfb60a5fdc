// Loading a solver module and calling it the way the boundary prescribes:
// budget in, one entry_point call with a challenge, a save callback and an
// optional hyperparameter text, counters out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "abi/boundary_layout.h"
#include "host/challenge_records.h"
#include "host/process_keys.h"

namespace host {

// A module that cannot be loaded or lacks a symbol.
class ModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Counters {
  int64_t fuel_remaining = 0;
  uint64_t runtime_signature = 0;
  int64_t curr_memory_usage = 0;
  int64_t total_memory_usage = 0;
  int64_t max_memory_usage = 0;
};

class LoadedModule {
 public:
  // Opens the shared library at `path` and resolves its seven exports.
  static LoadedModule open(const std::string& path);

  Counters read_counters() const;
  void set_fuel(int64_t budget) const;
  void reset_memory_counters() const;

  const std::string& path() const { return path_; }
  sat_abi::EntryPoint entry_point = nullptr;
  sat_abi::HelpFunction help = nullptr;

 private:
  std::string path_;
  int64_t* fuel_remaining_ = nullptr;
  uint64_t* runtime_signature_ = nullptr;
  int64_t* curr_memory_usage_ = nullptr;
  int64_t* total_memory_usage_ = nullptr;
  int64_t* max_memory_usage_ = nullptr;
};

struct CallOptions {
  std::optional<int64_t> fuel;                 // written before the call
  std::optional<std::string> hyperparameters;  // absent when empty optional
  uint64_t hyperparameter_spare_capacity = 0;  // extra buffer bytes past the text
  bool refuse_saves = false;                   // the callback returns an error
  // What the module's random-source reads return in the run's own process
  // (call_in_child installs them there); absent: the system's bytes.
  std::optional<ProcessKeys> process_keys;
};

struct CallOutcome {
  bool succeeded = false;
  std::string error_text;                   // the error's display text
  std::vector<std::vector<uint8_t>> saves;  // every saved assignment, in order
  Counters before;
  Counters after;
  double seconds = 0;
  double processor_seconds = 0;  // of this process, user and system
};

// Told of a call's progress as it happens, for a caller that must not lose
// it when the call never returns (the module ends the process).
struct CallObserver {
  std::function<void(const Counters& before)> started;                // the budget is written
  std::function<void(const std::vector<uint8_t>& assignment)> saved;  // after each save
};

// Calls entry_point once; an error object is displayed and released.
CallOutcome call_entry_point(const LoadedModule& module, const sat_abi::Challenge& challenge,
                             const CallOptions& options);

// The same call, filling `outcome` as it goes: `before` is set and every save
// is appended the moment it arrives, so code that runs while the call is
// still inside the module (an exit handler at fuel exhaustion) sees them.
void call_entry_point_into(const LoadedModule& module, const sat_abi::Challenge& challenge, const CallOptions& options,
                           CallOutcome& outcome, const CallObserver& observer = {});

// The display text of an error object, read through its own table.
std::string display_error(const sat_abi::ErrorObject* error);

}  // namespace host
