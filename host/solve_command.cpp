// `satrun solve`: one call of the module's entry point on a
// challenge read from DIMACS or generated from a seed, in a child process,
// then the report.
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <iostream>

#include "host/bounded_read.h"
#include "host/build_info.h"
#include "host/call_in_child.h"
#include "host/child_process.h"
#include "host/commands.h"
#include "host/dimacs_reader.h"
#include "host/input_challenge.h"
#include "host/output_error.h"
#include "host/replay_inputs.h"
#include "host/run_endings.h"
#include "host/run_report.h"
#include "host/solve_run.h"

namespace host {
namespace {

constexpr const char* time_limit_result = "time limit";

// How the call ended, in the words of the table of endings.
Ending ending_of(const ChildCall& call, const RunReport& report) {
  switch (call.end) {
    case CallEnd::returned:
      return report.solved ? Ending::solved : report.succeeded ? Ending::unsolved : Ending::error_result;
    case CallEnd::fuel_exhausted: return Ending::fuel_exhausted;
    case CallEnd::time_limit: return Ending::time_limit;
    case CallEnd::interrupted: return Ending::interrupted;
    case CallEnd::signal: return Ending::module_signal;
    case CallEnd::exit: return Ending::module_exit;
  }
  return Ending::module_exit;
}

// How the call's end shows in the report, and the exit status it gives
// when that is not the one of the report itself (a call that returned).
std::optional<int> apply_call_end(const ChildCall& call, RunReport& report, std::ostream* notes) {
  const EndingRow& row = ending_row(ending_of(call, report));
  report.ending = row.name;
  // The module commits its fuel as a function returns: a call stopped
  // inside one spent more than the counter says, and how much is not known.
  if (!row.fuel_known) report.fuel_used.reset();
  switch (call.end) {
    case CallEnd::returned: return std::nullopt;
    case CallEnd::fuel_exhausted:
      report.result = fuel_exhausted_result;
      report.fuel_exhausted = true;
      return row.exit_status;
    case CallEnd::time_limit: report.result = time_limit_result; return row.exit_status;
    case CallEnd::interrupted:
      report.result = "interrupted by " + signal_name(call.signal);
      return status_for_signal(call.signal);
    case CallEnd::signal: report.result = "module ended by signal " + signal_name(call.signal); break;
    case CallEnd::exit:
      report.result = "module ended the process with exit status " + std::to_string(call.exit_status);
      break;
  }
  if (notes != nullptr) *notes << "satrun: " << report.result << '\n';
  return row.exit_status;
}

CallOptions hyperparameter_options(const SolveOptions& options) {
  CallOptions call;
  if (options.hyperparameters) {
    call.hyperparameters = *options.hyperparameters;
  } else if (!options.hyperparameters_file.empty()) {
    // The bytes exactly as they are, in a buffer rounded up the way a
    // growing read buffer would be: the module must release the capacity,
    // not the length.
    call.hyperparameters = read_bounded_file(options.hyperparameters_file, hyperparameter_file_bound);
    const uint64_t length = call.hyperparameters->size();
    call.hyperparameter_spare_capacity = length == 0 ? 0 : std::bit_ceil(length) - length;
  }
  return call;
}

// What replay needs beyond the challenge's figures, the keys of the
// module's process among them: chosen here, so that they can be recorded.
void record_replay_inputs(const SolveOptions& options, const std::string& module_file_digest, CallOptions& call,
                          ChallengeSource& source) {
  call.process_keys = options.process_keys ? *options.process_keys : draw_process_keys();
  source.process_keys = process_keys_hex(*call.process_keys);
  source.module_digest = module_file_digest;
  const std::string& input = options.challenge_path.empty() ? options.cnf_path : options.challenge_path;
  if (!input.empty()) source.input_digest = decoded_input_digest(input);
  source.time_limit_seconds = options.time_limit_seconds;
  record_hyperparameters(call.hyperparameters, options.hyperparameters_file, source);
}

Seed checked_seed(const SolveOptions& options) {
  const std::optional<Seed> seed = parse_hex_seed(options.seed_hex);
  if (!seed)
    throw InputError("--seed must be 64 hex digits (32 bytes), got '" + printable_token(options.seed_hex) + "'");
  return *seed;
}

}  // namespace

int solve_with_module(const LoadedModule& module, const std::string& module_file_digest, const SolveOptions& options,
                      std::ostream& out, const std::string& destination, std::ostream* notes) {
  const std::optional<Seed> seed = checked_seed(options);
  CallOptions call = hyperparameter_options(options);

  ChallengeSource source;
  source.module_path = options.module_path;
  source.seed_hex = seed_to_hex(*seed);
  // A person who typed `satrun solve` alone learns why nothing happens.
  if (options.cnf_path == "-" && ::isatty(STDIN_FILENO)) std::cerr << "c reading DIMACS from standard input\n";
  const HostChallenge challenge = load_solve_challenge(options, *seed, source);

  record_replay_inputs(options, module_file_digest, call, source);

  call.fuel = options.fuel;
  const int64_t budget = options.fuel ? *options.fuel : module.read_counters().fuel_remaining;

  // The module runs in a child process, so that this process outlives
  // whatever the module does and still writes the report.
  const ChildCall child = call_in_child(module, challenge.view(), call, options.time_limit_seconds);
  RunReport report = make_report(child.outcome, child.outcome.after, budget, challenge.view(),
                                 challenge.view().variable_count, child.outcome.seconds);
  report.processor_seconds = child.outcome.processor_seconds;
  report.module_output = child.module_output;
  report.peak_resident_bytes = child.peak_resident_bytes;
  const std::optional<int> ending_status = apply_call_end(child, report, notes);
  write_report(out, report, source, options.format, destination, options.quiet, options.witness);
  if (options.format == ReportFormat::competition && ending_row(ending_of(child, report)).answer_status)
    return report.solved ? competition_exit_status(report) : 0;
  if (ending_status) return *ending_status;
  return options.format == ReportFormat::competition ? competition_exit_status(report) : plain_exit_status(report);
}

int run_solve(const SolveOptions& options) {
  checked_seed(options);
  const LoadedModule module = LoadedModule::open(options.module_path);
  return solve_with_module(module, module_digest(options.module_path), options, std::cout, "standard output",
                           &std::cerr);
}

}  // namespace host
