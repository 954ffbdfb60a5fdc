// What `satrun solve` says about one call of entry_point: the figures of the
// JSON and text reports and the SAT-competition output, all from one record.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/assignment_check.h"
#include "host/commands.h"
#include "host/module_session.h"
#include "host/report_fields.h"

namespace host {

// The text a report gives as `result` when the module ended the process
// because the budget was overdrawn.
inline constexpr const char* fuel_exhausted_result = "fuel exhausted";

// Where the challenge came from, for the report's header figures.
struct ChallengeSource {
  std::string module_path;
  std::string seed_hex;
  std::optional<std::string> cnf_path;        // set for a challenge read from a DIMACS file
  std::optional<std::string> challenge_path;  // set for a JSON challenge record
  uint64_t variable_count = 0;
  uint64_t clause_count = 0;
  std::optional<uint32_t> clause_ratio_milli;  // set for a generated challenge
  // What else the run was given, so that `satrun replay` can run it again.
  std::string module_digest;                // FNV-1a of the module file
  std::optional<std::string> input_digest;  // FNV-1a of the decoded bytes of cnf or challenge
  std::string process_keys;                 // the keys of the module's process, 128 hex digits
  std::optional<double> time_limit_seconds;
  std::optional<std::string> hyperparameters;         // the text, when it can be JSON text
  std::optional<std::string> hyperparameters_file;    // the file it was read from
  std::optional<std::string> hyperparameters_digest;  // FNV-1a of its bytes
};

struct RunReport {
  std::string result;      // "ok", the error's display text or fuel_exhausted_result
  std::string ending;      // the name of how the run ended (run_endings.h); empty in older lines
  bool succeeded = false;  // entry_point returned success
  bool fuel_exhausted = false;
  uint64_t saves = 0;
  bool solved = false;  // the last save satisfies every clause (checked here)
  std::optional<std::vector<uint8_t>> last_assignment;
  std::optional<uint64_t> last_save_length;
  std::optional<std::string> last_save_note;  // why a last save does not count, when it does not
  int64_t fuel_budget = 0;
  int64_t fuel_remaining = 0;
  int64_t fuel_committed = 0;        // budget minus remaining: what the module had committed
  std::optional<int64_t> fuel_used;  // the same, where that is all it spent; absent for a run
                                     // stopped inside a function (run_endings.h)
  uint64_t runtime_signature = 0;
  int64_t curr_memory_usage = 0;
  int64_t total_memory_usage = 0;
  int64_t max_memory_usage = 0;
  double seconds = 0;
  double processor_seconds = 0;                // of the process that ran the module, over the call
  std::optional<int64_t> peak_resident_bytes;  // of the process that ran the module
  std::string module_output;                   // what the module wrote on standard output
};

// The figures of a report, in the order every form lists them. The last save's
// assignment is not among them: JSON lists its true variables as `solution`,
// text wraps them, competition output gives `v` lines, a bench line a digest.
std::span<const Field<ChallengeSource>> challenge_fields();
std::span<const Field<RunReport>> report_fields();

// Judges the saves of `outcome` against the challenge records handed to the
// module and gathers the counters. `after` is read once the call is over
// (or at fuel exhaustion). What only the process that ran the module knows
// (its output, its peak resident memory) its caller adds.
RunReport make_report(const CallOutcome& outcome, const Counters& after, int64_t fuel_budget,
                      const sat_abi::Challenge& clauses, uint64_t variable_count, double seconds);

nlohmann::ordered_json report_json(const RunReport& report, const ChallengeSource& source);
// Reads what report_json wrote; throws nlohmann::json::exception naming the
// key when a figure is missing or of the wrong type.
void report_from_json(const nlohmann::json& json, RunReport& report, ChallengeSource& source);
void write_text_report(std::ostream& out, const RunReport& report, const ChallengeSource& source);

// `c` lines (unless left out), one `s` line, then `v` lines of at most
// max_v_line characters (unless the witness is left out).
inline constexpr std::size_t max_v_line = 4096;
void write_competition_report(std::ostream& out, const RunReport& report, const ChallengeSource& source,
                              bool with_comments = true, bool with_witness = true);

// Writes `report` in `format` to `out` and flushes it; OutputError naming
// `destination` when the stream refused a write. `quiet` leaves out the
// competition form's `c` lines, `witness` false its `v` lines.
void write_report(std::ostream& out, const RunReport& report, const ChallengeSource& source, ReportFormat format,
                  const std::string& destination, bool quiet = false, bool witness = true);

// 0 for success, 1 for an error object.
int plain_exit_status(const RunReport& report);
// 10 when a satisfying assignment was saved, 1 for an error object without
// one, 0 otherwise.
int competition_exit_status(const RunReport& report);

}  // namespace host
