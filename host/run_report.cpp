#include "host/run_report.h"

#include <cstdio>
#include <string>

namespace host {
namespace {

std::string format_seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

std::string describe_challenge(const ChallengeSource& source) {
  std::string text = source.cnf_path.empty() ? "generated" : source.cnf_path;
  text += ", " + std::to_string(source.variable_count) + " variables, " +
          std::to_string(source.clause_count) + " clauses";
  if (source.clause_ratio_milli)
    text += ", ratio-milli " + std::to_string(*source.clause_ratio_milli);
  return text;
}

}  // namespace

RunReport make_report(const CallOutcome& outcome, const Counters& after, int64_t fuel_budget,
                      const Clauses& clauses, uint64_t variable_count, double seconds) {
  RunReport report;
  report.succeeded = outcome.succeeded;
  report.result = outcome.succeeded ? "ok" : outcome.error_text;
  report.saves = outcome.saves.size();
  if (!outcome.saves.empty()) {
    const std::vector<uint8_t>& last = outcome.saves.back();
    report.last_assignment = last;
    if (last.size() != variable_count) {
      report.last_save_note = "the last save holds " + std::to_string(last.size()) +
                              " values for " + std::to_string(variable_count) + " variables";
    } else if (auto failing = first_unsatisfied_clause(clauses, last)) {
      report.last_save_note = "clause " + std::to_string(*failing + 1) + " is not satisfied";
    } else {
      report.solved = true;
    }
  }
  report.fuel_budget = fuel_budget;
  report.fuel_remaining = after.fuel_remaining;
  report.runtime_signature = after.runtime_signature;
  report.curr_memory_usage = after.curr_memory_usage;
  report.total_memory_usage = after.total_memory_usage;
  report.max_memory_usage = after.max_memory_usage;
  report.seconds = seconds;
  return report;
}

nlohmann::ordered_json report_json(const RunReport& report, const ChallengeSource& source) {
  nlohmann::ordered_json json;
  json["result"] = report.result;
  json["saves"] = report.saves;
  json["solved"] = report.solved;
  json["solution"] = report.last_assignment ? nlohmann::ordered_json(true_variables(*report.last_assignment))
                                            : nlohmann::ordered_json(nullptr);
  json["fuel_remaining"] = report.fuel_remaining;
  json["fuel_used"] = report.fuel_used();
  json["runtime_signature"] = report.runtime_signature;
  json["curr_memory_usage"] = report.curr_memory_usage;
  json["total_memory_usage"] = report.total_memory_usage;
  json["max_memory_usage"] = report.max_memory_usage;
  json["seconds"] = report.seconds;
  json["fuel_budget"] = report.fuel_budget;
  json["fuel_exhausted"] = report.fuel_exhausted;
  json["last_save_length"] = report.last_assignment ? nlohmann::ordered_json(report.last_assignment->size())
                                                    : nlohmann::ordered_json(nullptr);
  json["module"] = source.module_path;
  json["seed"] = source.seed_hex;
  json["variables"] = source.variable_count;
  json["clauses"] = source.clause_count;
  if (source.clause_ratio_milli) json["ratio_milli"] = *source.clause_ratio_milli;
  else json["cnf"] = source.cnf_path;
  return json;
}

void write_text_report(std::ostream& out, const RunReport& report, const ChallengeSource& source) {
  out << "module             " << source.module_path << '\n'
      << "challenge          " << describe_challenge(source) << '\n'
      << "seed               " << source.seed_hex << '\n'
      << "result             " << report.result << '\n'
      << "saves              " << report.saves << '\n'
      << "solved             "
      << (report.solved ? "yes, the last save satisfies every clause (checked by satrun)"
                        : report.saves == 0 ? "no, nothing was saved"
                                            : "no, " + report.last_save_note)
      << '\n';
  if (report.last_assignment) {
    // Wrapped so that a long assignment stays readable in a terminal.
    constexpr std::size_t line_width = 100;
    const std::string indent(19, ' ');
    const std::vector<uint64_t> trues = true_variables(*report.last_assignment);
    std::string line = "true variables     ";
    if (trues.empty()) line += "(none)";
    for (std::size_t i = 0; i < trues.size(); ++i) {
      const std::string number = std::to_string(trues[i]);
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
  out << "fuel               used " << report.fuel_used() << " of " << report.fuel_budget
      << ", remaining " << report.fuel_remaining << '\n'
      << "runtime signature  " << report.runtime_signature << '\n'
      << "memory (bytes)     current " << report.curr_memory_usage << ", total "
      << report.total_memory_usage << ", peak " << report.max_memory_usage << '\n'
      << "time               " << format_seconds(report.seconds) << " s\n";
}

void write_competition_report(std::ostream& out, const RunReport& report,
                              const ChallengeSource& source) {
  out << "c satrun solve, module " << source.module_path << '\n'
      << "c seed " << source.seed_hex << '\n';
  if (source.clause_ratio_milli)
    out << "c difficulty variables " << source.variable_count << " ratio-milli "
        << *source.clause_ratio_milli << " clauses " << source.clause_count << '\n';
  else
    out << "c cnf " << source.cnf_path << " variables " << source.variable_count << " clauses "
        << source.clause_count << '\n';
  out << "c result " << report.result << '\n'
      << "c saves " << report.saves << '\n'
      << "c fuel_budget " << report.fuel_budget << '\n'
      << "c fuel_remaining " << report.fuel_remaining << '\n'
      << "c fuel_used " << report.fuel_used() << '\n'
      << "c runtime_signature " << report.runtime_signature << '\n'
      << "c curr_memory_usage " << report.curr_memory_usage << '\n'
      << "c total_memory_usage " << report.total_memory_usage << '\n'
      << "c max_memory_usage " << report.max_memory_usage << '\n'
      << "c seconds " << format_seconds(report.seconds) << '\n';
  if (!report.solved) {
    out << "s UNKNOWN\n";
    return;
  }
  out << "s SATISFIABLE\n";
  const std::vector<uint8_t>& assignment = *report.last_assignment;
  std::string line = "v";
  for (std::size_t i = 0; i <= assignment.size(); ++i) {
    const std::string literal =
        i == assignment.size() ? "0" : (assignment[i] ? "" : "-") + std::to_string(i + 1);
    if (line.size() + 1 + literal.size() > max_v_line) {
      out << line << '\n';
      line = "v";
    }
    line += ' ';
    line += literal;
  }
  out << line << '\n';
}

int plain_exit_status(const RunReport& report) { return report.succeeded ? 0 : 1; }

int competition_exit_status(const RunReport& report) {
  if (report.solved) return 10;
  return report.succeeded ? 0 : 1;
}

}  // namespace host
