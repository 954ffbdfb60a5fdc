// `satrun solve` and `satrun help`: one call of the module's entry point on a
// challenge read from DIMACS or generated from a seed, then the report.
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "host/commands.h"
#include "host/dimacs_reader.h"
#include "host/instance_source.h"
#include "host/output_error.h"
#include "host/run_report.h"

namespace host {
namespace {

void write_report(const RunReport& report, const ChallengeSource& source, ReportFormat format) {
  host::write_report(std::cout, report, source, format, "standard output");
}

// The call in flight. When the budget is overdrawn the module ends the
// process from inside entry_point through exit(); the exit handler below
// then still writes the report (with the saves made so far) so that a
// script reading standard output learns what happened. The exit status
// stays the module's.
struct CallInFlight {
  const LoadedModule* module = nullptr;
  const CallOutcome* outcome = nullptr;
  const HostChallenge* challenge = nullptr;
  const ChallengeSource* source = nullptr;
  int64_t budget = 0;
  ReportFormat format = ReportFormat::json;
  std::chrono::steady_clock::time_point start;
};
CallInFlight* call_in_flight = nullptr;

void report_fuel_exhaustion() {
  CallInFlight* call = call_in_flight;
  if (call == nullptr) return;
  call_in_flight = nullptr;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - call->start).count();
  RunReport report = make_report(*call->outcome, call->module->read_counters(), call->budget,
                                 call->challenge->clauses(), call->challenge->view().variable_count,
                                 seconds);
  report.result = fuel_exhausted_result;
  report.fuel_exhausted = true;
  std::fflush(stdout);
  try {
    write_report(report, *call->source, call->format);
  } catch (const OutputError& error) {
    // Inside exit() already: the status is the one thing left to tell it by.
    std::fprintf(stderr, "satrun: %s\n", error.what());
    std::_Exit(5);
  }
}

CallOptions hyperparameter_options(const SolveOptions& options) {
  CallOptions call;
  if (options.hyperparameters) {
    call.hyperparameters = *options.hyperparameters;
  } else if (!options.hyperparameters_file.empty()) {
    // The bytes exactly as they are, in a buffer rounded up the way a
    // growing read buffer would be: the module must release the capacity,
    // not the length.
    call.hyperparameters = read_input_file(options.hyperparameters_file);
    const uint64_t length = call.hyperparameters->size();
    call.hyperparameter_spare_capacity = length == 0 ? 0 : std::bit_ceil(length) - length;
  }
  return call;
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
  CnfFormula formula;
  if (!options.cnf_path.empty()) {
    formula = read_dimacs_file(options.cnf_path);
    source.cnf_path = options.cnf_path;
  } else {
    formula = generate_formula(*seed, *options.variables, *options.ratio_milli);
    source.clause_ratio_milli = options.ratio_milli;
  }
  source.variable_count = formula.variable_count;
  source.clause_count = formula.clauses.size();
  uint8_t seed_bytes[32];
  std::copy(seed->begin(), seed->end(), seed_bytes);
  const HostChallenge challenge(std::move(formula.clauses), seed_bytes, formula.variable_count);

  call.fuel = options.fuel;
  const int64_t budget = options.fuel ? *options.fuel : module.read_counters().fuel_remaining;

  CallOutcome outcome;
  CallInFlight in_flight{&module, &outcome, &challenge, &source, budget, options.format,
                         std::chrono::steady_clock::now()};
  static bool handler_registered = false;
  if (!handler_registered) handler_registered = std::atexit(report_fuel_exhaustion) == 0;
  call_in_flight = &in_flight;
  call_entry_point_into(module, challenge.view(), call, outcome);
  call_in_flight = nullptr;

  const RunReport report = make_report(outcome, outcome.after, budget, challenge.clauses(),
                                       challenge.view().variable_count, outcome.seconds);
  write_report(report, source, options.format);
  return options.format == ReportFormat::competition ? competition_exit_status(report)
                                                     : plain_exit_status(report);
}

int run_help(const std::string& module_path) {
  const LoadedModule module = LoadedModule::open(module_path);
  std::fflush(stdout);
  module.help();
  return 0;
}

}  // namespace host
