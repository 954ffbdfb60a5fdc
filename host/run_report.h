// What `satrun solve` says about one call of entry_point: the figures of the
// JSON and text reports and the SAT-competition output, all from one record.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/assignment_check.h"
#include "host/module_session.h"

namespace host {

// The text a report gives as `result` when the module ended the process
// because the budget was overdrawn.
inline constexpr const char* fuel_exhausted_result = "fuel exhausted";

// Where the challenge came from, for the report's header lines.
struct ChallengeSource {
  std::string module_path;
  std::string seed_hex;
  std::string cnf_path;                     // empty for a generated challenge
  uint64_t variable_count = 0;
  uint64_t clause_count = 0;
  std::optional<uint32_t> clause_ratio_milli;  // set for a generated challenge
};

struct RunReport {
  std::string result;        // "ok", the error's display text or fuel_exhausted_result
  bool succeeded = false;    // entry_point returned success
  bool fuel_exhausted = false;
  uint64_t saves = 0;
  bool solved = false;       // the last save satisfies every clause (checked here)
  std::optional<std::vector<uint8_t>> last_assignment;
  std::string last_save_note;  // why a last save does not count, when it does not
  int64_t fuel_budget = 0;
  int64_t fuel_remaining = 0;
  uint64_t runtime_signature = 0;
  int64_t curr_memory_usage = 0;
  int64_t total_memory_usage = 0;
  int64_t max_memory_usage = 0;
  double seconds = 0;

  int64_t fuel_used() const { return fuel_budget - fuel_remaining; }
};

// Judges the saves of `outcome` against `clauses` and gathers the counters.
// `after` is read once the call is over (or at fuel exhaustion).
RunReport make_report(const CallOutcome& outcome, const Counters& after, int64_t fuel_budget,
                      const Clauses& clauses, uint64_t variable_count, double seconds);

nlohmann::ordered_json report_json(const RunReport& report, const ChallengeSource& source);
void write_text_report(std::ostream& out, const RunReport& report, const ChallengeSource& source);

// `c` lines, one `s` line, then `v` lines of at most max_v_line characters.
inline constexpr std::size_t max_v_line = 4096;
void write_competition_report(std::ostream& out, const RunReport& report,
                              const ChallengeSource& source);

// 0 for success, 1 for an error object.
int plain_exit_status(const RunReport& report);
// 10 when a satisfying assignment was saved, 1 for an error object without
// one, 0 otherwise.
int competition_exit_status(const RunReport& report);

}  // namespace host
