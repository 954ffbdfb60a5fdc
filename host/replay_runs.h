// The runs `satrun replay` makes again: read from a JSON report of
// `satrun solve` or from a file of bench lines, checked for what a replay
// needs (the keys, the very module file and input, a run that ended by
// itself), run again as `satrun solve` in a fresh process with the recorded
// keys, and compared figure by figure with what was recorded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace host {

// One recorded run and everything it was given.
struct RecordedRun {
  std::string where;  // "FILE", or "FILE:LINE job J" for a bench line
  bool bench_line = false;
  nlohmann::json recorded;  // the report or line as read
  bool completed = true;    // a bench line: the run reported
  std::string result;
  std::string module_path;
  std::string module_digest;
  std::string process_keys;
  std::string seed_hex;
  std::optional<uint64_t> variables;  // the generated form, with
  std::optional<uint32_t> ratio_milli;
  std::optional<std::string> cnf_path;        // or a DIMACS file
  std::optional<std::string> challenge_path;  // or a challenge record
  std::optional<std::string> input_digest;    // of the file's decoded bytes
  int64_t fuel_budget = 0;
  std::optional<std::string> hyperparameters;
  std::optional<std::string> hyperparameters_file;
  std::optional<std::string> hyperparameters_digest;
};

// The runs of `path`: its one report, or each of its bench lines (only those
// of job `job` when given). InputError naming the file (and line) for what
// is neither.
std::vector<RecordedRun> read_recorded_runs(const std::string& path, std::optional<uint64_t> job);

// Why the run cannot be made again, or nullopt when it can.
std::optional<std::string> replay_refusal(const RecordedRun& run);

// The arguments of the `satrun solve` that makes the run again.
std::vector<std::string> replay_solve_arguments(const RecordedRun& run);

// The figures a replay must reproduce, in the order they are compared: a
// bench line carries the solution as its digest.
std::vector<const char*> compared_figures(bool bench_line);

// The first compared figure whose value differs, as "NAME: recorded X,
// replayed Y"; nullopt when every one is the same. `replayed_report` is the
// JSON report of the replay's `satrun solve`.
std::optional<std::string> first_difference(const RecordedRun& run, const nlohmann::json& replayed_report);

}  // namespace host
