/*
 * Turns a recorded file into runs that can be made again and judges the result. read_recorded_runs
 * brings a report or bench lines into one form, RecordedRun, keeping the original JSON beside the
 * fields needed for a replay. replay_refusal then checks the record and the files it names, and
 * must find nothing before replay_solve_arguments builds the command line. After the replay,
 * first_difference compares the new report with the kept JSON.
 */
#include "host/replay_runs.h"

#include <filesystem>
#include <functional>

#include "host/bench_line_file.h"
#include "host/bench_run.h"
#include "host/bounded_read.h"
#include "host/build_info.h"
#include "host/input_error.h"
#include "host/replay_inputs.h"
#include "host/run_report.h"

namespace host {
namespace {

// The figures a replay compares; a bench line holds the solution's digest
// where a report holds its true variables.
struct ComparedFigure {
  const char* report_name;
  const char* line_name;
};

// The order decides which difference is reported: a run that ended otherwise is told by its
// result, not by the fuel that changed with it. Only the solution has a different name in the two
// forms.
constexpr ComparedFigure compared_table[] = {
    {"result", "result"},
    {"saves", "saves"},
    {"solved", "solved"},
    {"solution", "solution_digest"},
    {"fuel_used", "fuel_used"},
    {"fuel_remaining", "fuel_remaining"},
    {"runtime_signature", "runtime_signature"},
    {"curr_memory_usage", "curr_memory_usage"},
    {"total_memory_usage", "total_memory_usage"},
    {"max_memory_usage", "max_memory_usage"},
    {"module_output", "module_output"},
};

RecordedRun run_of_report(const nlohmann::json& json, const std::string& path) {
  RunReport report;
  ChallengeSource source;
  try {
    report_from_json(json, report, source);
  } catch (const nlohmann::json::exception& error) {
    // A JSON object that lacks the report's fields, or holds them with other types, becomes an
    // input error naming the file.
    throw InputError(path + ": not a report of satrun solve: " + error.what());
  }
  RecordedRun run;
  run.where = path;
  run.recorded = json;
  run.result = report.result;
  run.module_path = source.module_path;
  run.module_digest = source.module_digest;
  run.process_keys = source.process_keys;
  run.seed_hex = source.seed_hex;
  // The ratio marks a generated challenge. Without it variables stays unset, and input_refusal
  // relies on that to tell a generated challenge from a record that names none.
  if (source.clause_ratio_milli) {
    run.variables = source.variable_count;
    run.ratio_milli = source.clause_ratio_milli;
  }
  run.cnf_path = source.cnf_path;
  run.challenge_path = source.challenge_path;
  run.input_digest = source.input_digest;
  run.fuel_budget = report.fuel_budget;
  run.hyperparameters = source.hyperparameters;
  run.hyperparameters_file = source.hyperparameters_file;
  run.hyperparameters_digest = source.hyperparameters_digest;
  return run;
}

// Sets neither an input path nor hyperparameters, so a bench line is replayed from its seed,
// variable count and ratio alone.
RecordedRun run_of_line(const FiledRun& filed) {
  const BenchRun& line = filed.run;
  RecordedRun run;
  run.where = filed.where + " job " + std::to_string(line.job.index);
  run.bench_line = true;
  run.recorded = nlohmann::json::parse(filed.text);
  run.completed = line.completed;
  run.result = line.report.result;
  run.module_path = line.module;
  run.module_digest = line.module_digest;
  run.process_keys = line.process_keys;
  run.seed_hex = line.job.seed_hex;
  run.variables = line.job.variables;
  run.ratio_milli = line.job.ratio_milli;
  run.fuel_budget = line.report.fuel_budget;
  return run;
}

// A bench line says whether its run completed; a report has no such figure.
bool holds_bench_lines(const std::string& text) {
  // Only the first line is parsed. A report spread over several lines begins with a fragment that
  // does not parse and so counts as no bench line; a report on one line parses but lacks
  // "completed". Without a newline, end is npos and the whole text is taken.
  const std::size_t end = text.find('\n');
  const nlohmann::json first = nlohmann::json::parse(text.substr(0, end), nullptr, false);
  return first.is_object() && first.contains("completed");
}

std::string readable_module_digest(const std::string& path) {
  std::string digest = module_digest(path);
  // An empty digest means failure here. Thrown, it reaches file_refusal as "cannot be read";
  // returned, it would be reported as a module that had changed.
  if (digest.empty()) throw InputError("it cannot be opened");
  return digest;
}

bool stopped_from_outside(const std::string& result) {
  // rfind with position 0 tests for a prefix, so whatever follows "interrupted by " matches too.
  return result == "time limit" || result.rfind("interrupted by ", 0) == 0;
}

// Why the file at `path` is not the one recorded by `digest`, if it is not.
// `digest_of` reads the file as its digest was made when the run was
// recorded, within the bound satrun reads such a file with (a module as it
// streams by, holding none of it).
std::optional<std::string> file_refusal(const std::string& what, const std::string& path,
                                        const std::optional<std::string>& digest,
                                        const std::function<std::string(const std::string&)>& digest_of) {
  std::error_code error;
  // With the error code, exists returns false instead of throwing, so a path that cannot be
  // examined is also reported as missing.
  if (!std::filesystem::exists(path, error)) return what + " " + path + " is missing";
  if (!digest || digest->empty()) return "the record holds no digest of the " + what + " " + path;
  std::string now;
  try {
    now = digest_of(path);
  } catch (const std::exception& failure) {
    return what + " " + path + " cannot be read: " + failure.what();
  }
  if (now != *digest)
    return what + " " + path + " is not the one recorded (digest " + now + ", recorded " + *digest + ")";
  return std::nullopt;
}

std::optional<std::string> input_refusal(const RecordedRun& run) {
  const std::optional<std::string>& path = run.cnf_path ? run.cnf_path : run.challenge_path;
  // A run without a path needs no file check if it has variables, since its challenge is generated
  // again from the seed.
  if (!path) return run.variables ? std::nullopt : std::optional<std::string>("the record names no challenge");
  if (*path == "-") return std::string("the input was standard input, which cannot be read again");
  // The digest is taken over decompressed bytes, so an input that was only compressed again still
  // matches. The empty fallback is not reached, because "-" has been refused above.
  return file_refusal("input", *path, run.input_digest,
                      [](const std::string& input) { return decoded_input_digest(input).value_or(""); });
}

std::optional<std::string> hyperparameter_refusal(const RecordedRun& run) {
  // The file comes before the text, the same order in which replay_solve_arguments passes them on.
  // A record with no file, text or digest was made without hyperparameters and is not refused.
  if (run.hyperparameters_file)
    return file_refusal(
        "hyperparameters file", *run.hyperparameters_file, run.hyperparameters_digest,
        [](const std::string& file) { return bytes_digest(read_bounded_file(file, hyperparameter_file_bound)); });
  if (run.hyperparameters) {
    if (bytes_digest(*run.hyperparameters) != run.hyperparameters_digest.value_or(""))
      return std::string("the hyperparameter text does not match its recorded digest");
    return std::nullopt;
  }
  if (run.hyperparameters_digest)
    return std::string("the record holds the hyperparameters' digest only (their text was not UTF-8)");
  return std::nullopt;
}

std::string shown(const nlohmann::json& value) {
  constexpr std::size_t longest = 160;
  std::string text = value.is_null() ? "null" : value.dump();
  if (text.size() > longest) text = text.substr(0, longest) + "...";
  return text;
}

}  // namespace

std::vector<RecordedRun> read_recorded_runs(const std::string& path, std::optional<uint64_t> job) {
  const std::string text = read_bounded_file(path, recorded_runs_bound);
  std::vector<RecordedRun> runs;
  if (!holds_bench_lines(text)) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    // Parsing without exceptions yields a discarded value for bad JSON, which is no object, so
    // broken text and a JSON array or number end here alike.
    if (!json.is_object()) throw InputError(path + ": neither a JSON report of satrun solve nor bench lines");
    if (job) throw InputError("--job: " + path + " is a report of satrun solve, not bench lines");
    runs.push_back(run_of_report(json, path));
    return runs;
  }
  // Keeps all the lines whose index matches, so one job number may give several runs.
  for (const FiledRun& filed : read_lines_file(text, path).runs)
    if (!job || filed.run.job.index == *job) runs.push_back(run_of_line(filed));
  if (job && runs.empty()) throw InputError("--job: " + path + " holds no line of job " + std::to_string(*job));
  return runs;
}

std::optional<std::string> replay_refusal(const RecordedRun& run) {
  // The record's own figures are checked first, and files are read and hashed only for a run that
  // passes. The first reason found is the one returned.
  if (!run.completed) return "the run left no report: " + run.result;
  if (stopped_from_outside(run.result))
    return "the run was stopped (" + run.result + "), and the moment of a stop cannot be reproduced";
  if (run.process_keys.empty()) return std::string("the record holds no process_keys (written before they were)");
  if (auto refusal = file_refusal("module", run.module_path, run.module_digest, readable_module_digest)) return refusal;
  if (auto refusal = input_refusal(run)) return refusal;
  return hyperparameter_refusal(run);
}

// Call only after replay_refusal returned nullopt: variables and ratio_milli are dereferenced
// unchecked when the run has no path. A challenge file goes without --seed, while a CNF file and a
// generated challenge both need it.
std::vector<std::string> replay_solve_arguments(const RecordedRun& run) {
  std::vector<std::string> words = {
      "solve",          "--module",       run.module_path, "--fuel", std::to_string(run.fuel_budget),
      "--process-keys", run.process_keys, "--report",      "json"};
  if (run.challenge_path) {
    words.insert(words.end(), {"--challenge", *run.challenge_path});
  } else {
    words.insert(words.end(), {"--seed", run.seed_hex});
    if (run.cnf_path)
      words.insert(words.end(), {"--cnf", *run.cnf_path});
    else
      words.insert(words.end(),
                   {"--variables", std::to_string(*run.variables), "--ratio-milli", std::to_string(*run.ratio_milli)});
  }
  if (run.hyperparameters_file)
    words.insert(words.end(), {"--hyperparameters-file", *run.hyperparameters_file});
  else if (run.hyperparameters)
    words.insert(words.end(), {"--hyperparameters", *run.hyperparameters});
  return words;
}

std::vector<const char*> compared_figures(bool bench_line) {
  std::vector<const char*> names;
  for (const ComparedFigure& figure : compared_table)
    names.push_back(bench_line ? figure.line_name : figure.report_name);
  return names;
}

// `replayed_report` must be a JSON object, as value() throws on anything else.
std::optional<std::string> first_difference(const RecordedRun& run, const nlohmann::json& replayed_report) {
  nlohmann::json replayed = replayed_report;
  if (run.bench_line) {
    // The replay's report in the form of a bench line: the solution as its digest.
    BenchRun line;
    take_child_report(replayed_report, line);
    // Written out and parsed again, so that both sides are JSON read from text when they are
    // compared.
    replayed = nlohmann::json::parse(bench_run_json(line).dump());
  }
  for (const char* name : compared_figures(run.bench_line)) {
    // A figure that is absent reads as null: absent on both sides it counts as equal, absent on
    // one side it differs from any value but null.
    const nlohmann::json recorded = run.recorded.value(name, nlohmann::json());
    const nlohmann::json again = replayed.value(name, nlohmann::json());
    if (recorded != again) return std::string(name) + ": recorded " + shown(recorded) + ", replayed " + shown(again);
  }
  return std::nullopt;
}

}  // namespace host
