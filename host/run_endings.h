// How a run ends, as one table that every part of satrun reads: the name a
// report carries as `ending`, the exit status `satrun solve` gives it, the
// column of the bench summary that counts it (and so how plots tell runs
// apart), whether its fuel figure is known, and the README's words for it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

enum class Ending {
  solved,          // the last save satisfies every clause
  unsolved,        // entry_point returned success without a satisfying save
  error_result,    // entry_point returned an error (the module refused the challenge)
  fuel_exhausted,  // the module overdrew its budget and ended its process with status 87
  time_limit,      // --time-limit stopped the run
  interrupted,     // SIGINT or SIGTERM to satrun stopped the run
  module_signal,   // the module's process ended by a signal of its own (a crash)
  module_exit,     // the module ended its process from inside the call, with another status
  no_report,       // bench: the run left no report (it could not start, or its process died)
};

// The bench's classes of endings: the summary's columns and the plot's marks.
enum class RunEnd {
  solved,     // a solved run's fuel and time say how hard the instance was
  unsolved,   // the search ended on its own
  exhausted,  // cut off by the budget: its fuel says where
  stopped,    // cut off by the clock or a signal: its fuel is not known
  failed,     // crashed or refused (the summary's `errors`): no figure counts
};

struct EndingRow {
  Ending ending;
  const char* name;      // the report's `ending`
  int exit_status;       // of satrun solve; -1 for interrupted (128 + the signal) and no_report
  const char* statuses;  // the exit status as the README gives it
  RunEnd end;
  bool fuel_known;      // false: the module commits its fuel when a function returns,
                        // so a call stopped inside one never reported what it spent
  bool answer_status;   // competition form: the answer's status instead (10 for a
                        // satisfying last save, else 0), as SAT tools end a stopped run
  const char* meaning;  // the README's words
};

std::span<const EndingRow> ending_table();
const EndingRow& ending_row(Ending ending);
std::optional<Ending> ending_named(std::string_view name);

// The summary column that counts runs of class `end`, empty for unsolved
// runs, which no column but `runs` counts.
const char* summary_column(RunEnd end);

// Whether `satrun solve` writes its report before ending with `status`.
bool reported_exit_status(int status);

}  // namespace host
