/*
 * Keeps one constant table of the ways a run can end and answers lookups over it by linear scan.
 * An Ending leads through its row to a RunEnd, which in turn gives a summary column, while a name
 * is mapped back to its Ending. The rows are static, so the references and spans handed out stay
 * valid for the whole program.
 */
#include "host/run_endings.h"

#include <stdexcept>

namespace host {
namespace {

using E = Ending;
using R = RunEnd;

// Values are matched to EndingRow by position. The two adjacent flags are fuel_known, then
// answer_status, and swapping them would still compile.
const EndingRow rows[] = {
    {E::solved, "solved", 0, "0 (10 in competition form)", R::solved, true, false,
     "the last save satisfies every clause"},
    {E::unsolved, "unsolved", 0, "0", R::unsolved, true, false,
     "the module returned success without a satisfying save"},
    {E::error_result, "error_result", 1, "1", R::failed, true, false,
     "the module returned an error result (it refused the challenge)"},
    {E::fuel_exhausted, "fuel_exhausted", 87, "87 (competition form: 10 or 0)", R::exhausted, true, true,
     "the module overdrew its budget and ended its process with status 87"},
    {E::time_limit, "time_limit", 3, "3 (competition form: 10 or 0)", R::stopped, false, true,
     "`--time-limit` stopped the run"},
    {E::interrupted, "interrupted", -1, "130 / 143 (competition form: 10 or 0)", R::stopped, false, true,
     "SIGINT or SIGTERM to satrun stopped the run (the report is still written)"},
    {E::module_signal, "module_signal", 4, "4", R::failed, false, false,
     "the module's process ended by a signal of its own (\"module ended by signal SIGSEGV\")"},
    {E::module_exit, "module_exit", 4, "4", R::failed, false, false,
     "the module ended its process from inside the call with a status other than 87"},
    {E::no_report, "no_report", -1, "(bench only)", R::failed, false, false,
     "a bench run left no report: it could not start, or its process died or gave no report in time"},
};

}  // namespace

std::span<const EndingRow> ending_table() { return rows; }

// Throws only for an enumerator that has no row, so a new Ending needs its row added with it.
const EndingRow& ending_row(Ending ending) {
  for (const EndingRow& row : rows)
    if (row.ending == ending) return row;
  throw std::logic_error("an ending without a row");
}

// The match is exact and case-sensitive; an empty or unknown name gives nullopt, not an exception.
std::optional<Ending> ending_named(std::string_view name) {
  for (const EndingRow& row : rows)
    if (name == row.name) return row.ending;
  return std::nullopt;
}

const char* summary_column(RunEnd end) {
  switch (end) {
    case RunEnd::solved: return "solved";
    case RunEnd::unsolved: return "";
    case RunEnd::exhausted: return "exhausted";
    case RunEnd::stopped: return "stopped";
    case RunEnd::failed: return "errors";
  }
  return "";
}

// Looks only at the exit_status column: 4 is found at module_signal, while 2 is in no row and
// gives false.
bool reported_exit_status(int status) {
  for (const EndingRow& row : rows)
    if (row.exit_status == status) return true;
  return false;
}

}  // namespace host
