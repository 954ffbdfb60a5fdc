/*
 * Gathers one module call into a RunReport, judges its last save against the clauses, and renders
 * the result as JSON, labelled text or competition lines. Two tables drive most of the output and
 * also the reading back from JSON, so the forms share their names and order. The assignment has no
 * row in them and is handled separately in each form. Two small functions turn the finished record
 * into an exit status.
 */
#include "host/run_report.h"

#include <string>

#include "host/output_error.h"

namespace host {
namespace {

using S = FieldSource;
using K = FieldKind;
using P = Presence;

// Row order is output order. The rows without a presence are required, so a JSON record lacking
// one is rejected on reading. An absent time limit is written as null, whereas the other absent
// optional figures lose their key.
const Field<ChallengeSource> challenge_table[] = {
    {"module", "module", S::challenge, K::text, &ChallengeSource::module_path},
    {"seed", "seed", S::challenge, K::text, &ChallengeSource::seed_hex},
    {"variables", "variables", S::challenge, K::count, &ChallengeSource::variable_count},
    {"clauses", "clauses", S::challenge, K::count, &ChallengeSource::clause_count},
    {"ratio_milli", "ratio-milli", S::challenge, K::count, &ChallengeSource::clause_ratio_milli, P::omitted},
    {"cnf", "cnf", S::challenge, K::text, &ChallengeSource::cnf_path, P::omitted},
    {"challenge", "challenge", S::challenge, K::text, &ChallengeSource::challenge_path, P::omitted},
    {"input_digest", "input digest", S::challenge, K::text, &ChallengeSource::input_digest, P::omitted},
    {"module_digest", "module digest", S::challenge, K::text, &ChallengeSource::module_digest, P::defaulted},
    {"process_keys", "process keys", S::process, K::text, &ChallengeSource::process_keys, P::defaulted},
    {"time_limit", "time limit", S::call, K::seconds, &ChallengeSource::time_limit_seconds, P::nullable},
    {"hyperparameters", "hyperparameters", S::call, K::text, &ChallengeSource::hyperparameters, P::omitted},
    {"hyperparameters_file", "hyperparameters file", S::call, K::text, &ChallengeSource::hyperparameters_file,
     P::omitted},
    {"hyperparameters_digest", "hyperparameters digest", S::call, K::text, &ChallengeSource::hyperparameters_digest,
     P::omitted},
};

// These rows share one flat JSON object with the challenge rows and `solution`, so a name used
// twice would overwrite the earlier value. Defaulted rows let a record without those keys still be
// read.
const Field<RunReport> report_table[] = {
    {"result", "result", S::call, K::text, &RunReport::result},
    {"ending", "ending", S::process, K::text, &RunReport::ending, P::defaulted},
    {"succeeded", "succeeded", S::call, K::flag, &RunReport::succeeded, P::defaulted},
    {"saves", "saves", S::call, K::count, &RunReport::saves},
    {"solved", "solved", S::checker, K::flag, &RunReport::solved},
    {"last_save_length", "last save length", S::checker, K::count, &RunReport::last_save_length, P::nullable},
    {"last_save_note", "last save", S::checker, K::text, &RunReport::last_save_note, P::omitted},
    {"fuel_budget", "fuel budget", S::call, K::integer, &RunReport::fuel_budget},
    {"fuel_remaining", "fuel remaining", S::counters, K::integer, &RunReport::fuel_remaining, P::defaulted},
    {"fuel_used", "fuel used", S::counters, K::integer, &RunReport::fuel_used, P::nullable},
    {"fuel_committed", "fuel committed", S::counters, K::integer, &RunReport::fuel_committed, P::defaulted},
    {"fuel_exhausted", "fuel exhausted", S::process, K::flag, &RunReport::fuel_exhausted},
    {"runtime_signature", "runtime signature", S::counters, K::count, &RunReport::runtime_signature},
    {"curr_memory_usage", "memory current", S::counters, K::bytes, &RunReport::curr_memory_usage, P::defaulted},
    {"total_memory_usage", "memory total", S::counters, K::bytes, &RunReport::total_memory_usage, P::defaulted},
    {"max_memory_usage", "memory peak", S::counters, K::bytes, &RunReport::max_memory_usage},
    {"seconds", "time", S::clock, K::seconds, &RunReport::seconds},
    {"processor_seconds", "processor time", S::clock, K::seconds, &RunReport::processor_seconds, P::defaulted},
    {"peak_resident_bytes", "peak resident", S::process, K::bytes, &RunReport::peak_resident_bytes, P::nullable},
    {"module_output", "module output", S::process, K::text, &RunReport::module_output, P::defaulted},
};

// The text report's label column; every label is shorter.
constexpr std::size_t label_width = 19;

// Lists the numbers after a padded label and starts continuation lines with an indent of the same
// width, so the columns line up.
void write_true_variables(std::ostream& out, const std::vector<uint8_t>& assignment) {
  // Wrapped so that a long assignment stays readable in a terminal.
  constexpr std::size_t line_width = 100;
  const std::string indent(label_width, ' ');
  const std::vector<uint64_t> trues = true_variables(assignment);
  std::string line = "true variables";
  line.resize(label_width, ' ');
  if (trues.empty()) line += "(none)";
  for (std::size_t i = 0; i < trues.size(); ++i) {
    const std::string number = std::to_string(trues[i]);
    // The first test keeps a line from being flushed while it holds only the label or indent. A
    // line of 96 characters still takes a three-digit number (96 + 1 + 3 = 100); one of 97 wraps.
    // After a wrap no space is added, because the indent already separates.
    if (line.size() > indent.size() && line.size() + 1 + number.size() > line_width) {
      out << line << '\n';
      line = indent;
    } else if (i) {
      line += ' ';
    }
    line += number;
  }
  out << line << '\n';
}

// Writes one signed literal per variable and a closing 0. The values 1, 0, 1 give `v 1 -2 3 0`,
// and an empty assignment gives `v 0`.
void write_value_lines(std::ostream& out, const std::vector<uint8_t>& assignment) {
  std::string line = "v";
  // Runs one step past the last variable so that the closing 0 goes through the same length check
  // as the literals.
  for (std::size_t i = 0; i <= assignment.size(); ++i) {
    const std::string literal = i == assignment.size() ? "0" : (assignment[i] ? "" : "-") + std::to_string(i + 1);
    if (line.size() + 1 + literal.size() > max_v_line) {
      out << line << '\n';
      line = "v";
    }
    line += ' ';
    line += literal;
  }
  out << line << '\n';
}

}  // namespace

std::span<const Field<ChallengeSource>> challenge_fields() { return challenge_table; }
std::span<const Field<RunReport>> report_fields() { return report_table; }

// Ending, processor time, peak memory, module output and the fuel_exhausted flag keep their
// defaults here; this function is not given them.
RunReport make_report(const CallOutcome& outcome, const Counters& after, int64_t fuel_budget,
                      const sat_abi::Challenge& clauses, uint64_t variable_count, double seconds) {
  RunReport report;
  report.succeeded = outcome.succeeded;
  report.result = outcome.succeeded ? "ok" : outcome.error_text;
  report.saves = outcome.saves.size();
  // Only the last save is judged; an earlier one that satisfied every clause does not count.
  if (!outcome.saves.empty()) {
    const std::vector<uint8_t>& last = outcome.saves.back();
    report.last_assignment = last;
    report.last_save_length = last.size();
    // The length is compared first, so a save of the wrong size never reaches the clause check. On
    // either failure solved stays false and the note says why.
    if (last.size() != variable_count) {
      report.last_save_note = "the last save holds " + std::to_string(last.size()) + " values for " +
                              std::to_string(variable_count) + " variables";
    } else if (auto failing = first_unsatisfied_clause(clauses, last)) {
      // The clause index counts from zero and the note from one, so index 0 reads as clause 1.
      report.last_save_note = "clause " + std::to_string(*failing + 1) + " is not satisfied";
    } else {
      report.solved = true;
    }
  }
  report.fuel_budget = fuel_budget;
  // The remainder may be negative after an overdraft: a budget of 100 with -20 remaining gives 120
  // committed.
  report.fuel_remaining = after.fuel_remaining;
  // Wrapping, as the module's own counter does: an overdraft past the most
  // negative remainder must not be undefined behaviour here.
  report.fuel_committed =
      static_cast<int64_t>(static_cast<uint64_t>(fuel_budget) - static_cast<uint64_t>(after.fuel_remaining));
  // Set unconditionally, since nothing here tells how the run ended. For an ending whose row has
  // fuel_known false, the figure has to be cleared by code that knows the ending.
  report.fuel_used = report.fuel_committed;
  report.runtime_signature = after.runtime_signature;
  report.curr_memory_usage = after.curr_memory_usage;
  report.total_memory_usage = after.total_memory_usage;
  report.max_memory_usage = after.max_memory_usage;
  report.seconds = seconds;
  return report;
}

// The ordered JSON type keeps insertion order: report figures, then the solution, then the
// challenge figures.
nlohmann::ordered_json report_json(const RunReport& report, const ChallengeSource& source) {
  nlohmann::ordered_json json;
  put_json_fields(json, report, report_fields());
  // Null means that nothing was saved; a save in which no variable is true gives an empty list
  // instead.
  json["solution"] = report.last_assignment ? nlohmann::ordered_json(true_variables(*report.last_assignment))
                                            : nlohmann::ordered_json(nullptr);
  put_json_fields(json, source, challenge_fields());
  return json;
}

// The report figures must be read before the solution, because last_save_length sizes the
// assignment. An exception can leave both records partly filled.
void report_from_json(const nlohmann::json& json, RunReport& report, ChallengeSource& source) {
  take_json_fields(json, report, report_fields());
  take_json_fields(json, source, challenge_fields());
  report.last_assignment.reset();
  const nlohmann::json& solution = json.at("solution");
  if (solution.is_null()) return;
  // The solution names only true variables, so the length supplies the false ones: length 4 with
  // [1, 3] becomes 1, 0, 1, 0. Without a length, any named variable is refused.
  std::vector<uint8_t> assignment(report.last_save_length.value_or(0));
  for (const uint64_t variable : solution.get<std::vector<uint64_t>>()) {
    // Zero is refused as well, since variable - 1 would wrap around to a huge index.
    if (variable == 0 || variable > assignment.size())
      throw nlohmann::json::out_of_range::create(
          401, "solution names variable " + std::to_string(variable) + " beyond the last save's length", &json);
    assignment[variable - 1] = 1;
  }
  report.last_assignment = std::move(assignment);
}

void write_text_report(std::ostream& out, const RunReport& report, const ChallengeSource& source) {
  write_labelled_lines(out, source, challenge_fields(), label_width);
  write_labelled_lines(out, report, report_fields(), label_width);
  if (report.last_assignment) write_true_variables(out, *report.last_assignment);
}

void write_competition_report(std::ostream& out, const RunReport& report, const ChallengeSource& source,
                              bool with_comments, bool with_witness) {
  if (with_comments) {
    out << "c satrun solve\n";
    write_comment_lines(out, source, challenge_fields());
    write_comment_lines(out, report, report_fields());
  }
  // The status is UNKNOWN, not UNSATISFIABLE, because a search that finds no assignment does not
  // prove that none exists.
  if (!report.solved) {
    out << "s UNKNOWN\n";
    return;
  }
  out << "s SATISFIABLE\n";
  // Dereferenced without a check: make_report sets solved only after storing the last assignment,
  // and a record filled in another way must keep that pairing.
  if (with_witness) write_value_lines(out, *report.last_assignment);
}

void write_report(std::ostream& out, const RunReport& report, const ChallengeSource& source, ReportFormat format,
                  const std::string& destination, bool quiet, bool witness) {
  switch (format) {
    case ReportFormat::json: out << report_json(report, source).dump() << '\n'; break;
    case ReportFormat::text: write_text_report(out, report, source); break;
    case ReportFormat::competition: write_competition_report(out, report, source, !quiet, witness); break;
  }
  // Buffered output may fail only when it is flushed, so the stream state is tested afterwards.
  out.flush();
  if (!out) throw OutputError(destination + " could not be written");
}

// Ignores solved: a call that returned success without a satisfying save also gives 0.
int plain_exit_status(const RunReport& report) { return report.succeeded ? 0 : 1; }

int competition_exit_status(const RunReport& report) {
  // Tested before succeeded, so a satisfying save gives 10 even when the module then returned an
  // error.
  if (report.solved) return 10;
  return report.succeeded ? 0 : 1;
}

}  // namespace host
