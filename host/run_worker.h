// A bench's run worker, `satrun run-worker`: one process per bench thread
// that loads each module once and runs every job it is sent in a fresh
// process forked from itself (call_in_child.h: copy-on-write, no exec, no
// second load), the same call `satrun solve` makes. The worker itself never
// calls into a module, so every run starts from the module as it was
// loaded: its counters untouched, its per-process keys not yet drawn.
//
// The conversation is one JSON line each way on the worker's standard input
// and output: a request names the solve (module, seed, difficulty, budget,
// time limit), the reply gives what `satrun solve --report json` would have
// printed and its exit status, so that a run's line is the one the
// exec-per-run path writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace host {

struct WorkerRequest {
  std::string module_path;
  std::string seed_hex;
  uint64_t variables = 0;
  uint32_t ratio_milli = 0;
  std::optional<int64_t> fuel;  // nullopt: the module's own initial value
  std::optional<double> time_limit_seconds;
  std::string process_keys;  // 128 hex digits, for the run's module process
};

struct WorkerReply {
  int status = 0;      // the exit status satrun solve gives the run
  std::string output;  // its report line
  std::string errors;  // what it would have said on standard error
};

nlohmann::json request_json(const WorkerRequest& request);
WorkerRequest request_from_json(const nlohmann::json& json);
nlohmann::json reply_json(const WorkerReply& reply);
WorkerReply reply_from_json(const nlohmann::json& json);

// The worker's loop: requests from standard input until its end, or until
// SIGINT or SIGTERM stopped a run (whose reply is still sent). Returns the
// exit status.
int run_worker();

}  // namespace host
