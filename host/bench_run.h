// One run of a bench: a (seed, difficulty, module) job and what its child
// process reported. The JSON line of a run is its exchange form, read back by
// `satrun plot`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace host {

struct BenchJob {
  std::string seed_hex;
  std::optional<uint64_t> seed_index;  // the integer k of an integer seed
  uint64_t variables = 0;
  uint32_t ratio_milli = 0;
  std::size_t module_index = 0;
};

struct BenchRun {
  BenchJob job;
  std::string module;                  // path as given
  uint64_t clauses = 0;
  std::string result;                  // "ok", an error's text, "fuel exhausted", or why the run failed
  int exit_status = -1;                // of the child; -1 when it died by a signal
  bool completed = false;              // the child produced a report
  bool fuel_exhausted = false;
  bool solved = false;
  uint64_t saves = 0;
  int64_t fuel_budget = 0;
  int64_t fuel_used = 0;
  double seconds = 0;
  int64_t max_memory_usage = 0;
  uint64_t runtime_signature = 0;
  std::string solution_digest;         // of the last save's true variables; empty without a save
  std::string module_digest;
  std::string module_target;
  std::string host_target;
  std::string host_build;

  bool errored() const { return completed && !fuel_exhausted && result != "ok"; }
};

nlohmann::ordered_json bench_run_json(const BenchRun& run);
// Throws InputError naming `where` when a field is missing or of the wrong kind.
BenchRun bench_run_from_json(const nlohmann::json& json, const std::string& where);

// FNV-1a 64 over the decimal list "v1 v2 ..." of true variables, in hex:
// equal digests mean equal solutions.
std::string solution_digest(const std::vector<uint64_t>& true_variables);

// The file name of a module path, which is how tables and plots name it.
std::string module_name(const std::string& path);

}  // namespace host
