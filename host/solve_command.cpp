// `satrun solve`: one call of the module's entry point on a
// challenge read from DIMACS or generated from a seed, in a child process,
// then the report.
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <iostream>

#include "host/bounded_read.h"
#include "host/call_in_child.h"
#include "host/child_process.h"
#include "host/commands.h"
#include "host/dimacs_reader.h"
#include "host/input_challenge.h"
#include "host/build_info.h"
#include "host/output_error.h"
#include "host/replay_inputs.h"
#include "host/run_report.h"

namespace host {
namespace {

// Exit statuses of the ways a call can end other than by returning.
constexpr int time_limit_status = 3;
constexpr int module_ended_status = 4;
constexpr int fuel_exhausted_status = 87;

constexpr const char* time_limit_result = "time limit";

void write_report(const RunReport& report, const ChallengeSource& source, ReportFormat format, bool quiet,
                  bool witness) {
  host::write_report(std::cout, report, source, format, "standard output", quiet, witness);
}

// How the call's end shows in the report, and the exit status it gives
// when that is not the one of the report itself (a call that returned).
std::optional<int> apply_call_end(const ChildCall& call, RunReport& report) {
  switch (call.end) {
    case CallEnd::returned:
      return std::nullopt;
    case CallEnd::fuel_exhausted:
      report.result = fuel_exhausted_result;
      report.fuel_exhausted = true;
      return fuel_exhausted_status;
    case CallEnd::time_limit:
      report.result = time_limit_result;
      return time_limit_status;
    case CallEnd::interrupted:
      report.result = "interrupted by " + signal_name(call.signal);
      return status_for_signal(call.signal);
    case CallEnd::signal:
      report.result = "module ended by signal " + signal_name(call.signal);
      break;
    case CallEnd::exit:
      report.result = "module ended the process with exit status " + std::to_string(call.exit_status);
      break;
  }
  std::cerr << "satrun: " << report.result << '\n';
  return module_ended_status;
}

// A run stopped by its time limit, its fuel or a signal has an unknown
// answer, not a failure: the competition form says what its last save
// shows (10 for a satisfying one) and exits 0 otherwise, as SAT tools do.
bool stopped_without_answer(CallEnd end) {
  return end == CallEnd::time_limit || end == CallEnd::fuel_exhausted || end == CallEnd::interrupted;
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
void record_replay_inputs(const SolveOptions& options, CallOptions& call, ChallengeSource& source) {
  call.process_keys = options.process_keys ? *options.process_keys : draw_process_keys();
  source.process_keys = process_keys_hex(*call.process_keys);
  source.module_digest = module_digest(options.module_path);
  const std::string& input = options.challenge_path.empty() ? options.cnf_path : options.challenge_path;
  if (!input.empty()) source.input_digest = decoded_input_digest(input);
  source.time_limit_seconds = options.time_limit_seconds;
  record_hyperparameters(call.hyperparameters, options.hyperparameters_file, source);
}

}  // namespace

int run_solve(const SolveOptions& options) {
  const std::optional<Seed> seed = parse_hex_seed(options.seed_hex);
  if (!seed) throw InputError("--seed must be 64 hex digits (32 bytes), got '" +
                              printable_token(options.seed_hex) + "'");
  const LoadedModule module = LoadedModule::open(options.module_path);
  CallOptions call = hyperparameter_options(options);

  ChallengeSource source;
  source.module_path = options.module_path;
  source.seed_hex = seed_to_hex(*seed);
  // A person who typed `satrun solve` alone learns why nothing happens.
  if (options.cnf_path == "-" && ::isatty(STDIN_FILENO)) std::cerr << "c reading DIMACS from standard input\n";
  const HostChallenge challenge = load_solve_challenge(options, *seed, source);

  record_replay_inputs(options, call, source);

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
  const std::optional<int> ending_status = apply_call_end(child, report);
  write_report(report, source, options.format, options.quiet, options.witness);
  if (options.format == ReportFormat::competition && stopped_without_answer(child.end))
    return report.solved ? competition_exit_status(report) : 0;
  if (ending_status) return *ending_status;
  return options.format == ReportFormat::competition ? competition_exit_status(report)
                                                     : plain_exit_status(report);
}

}  // namespace host
