// The bench's side of a run worker (run_worker.h): the worker process one
// bench thread keeps, started on its first job (under SATRUN_BENCH_LAUNCHER
// like any run) and again after it died, and the job's run from its reply.
//
// Nothing outlives the bench: the worker ends with the thread that started
// it, and a run with its worker. SIGINT or SIGTERM to the bench is passed to
// the worker, which stops its run; a run that gives no reply within its time
// limit and report margin is stopped with its worker.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/bench_child.h"
#include "host/child_process.h"

namespace host {

class BenchWorker {
 public:
  explicit BenchWorker(std::vector<std::string> command) : command_(std::move(command)) {}
  BenchWorker(const BenchWorker&) = delete;
  BenchWorker& operator=(const BenchWorker&) = delete;
  ~BenchWorker() { stop(); }

  // Starts the worker unless it runs; call it from the thread that is to
  // own it. Throws std::runtime_error when it cannot start.
  void start();

  // Runs one job to its end, as run_bench_job does. Empty when an
  // interruption of this process stopped the run.
  std::optional<BenchRun> run(const BenchJob& job, const BenchModule& module, const BenchChildSettings& settings);

 private:
  bool send(const std::string& line);
  // The reply, or how the worker ended when it gave none.
  ChildResult wait_for_reply(std::optional<double> deadline_seconds);
  // Keeps the end of what the worker says on standard error; false at its end.
  bool read_errors();
  void reap(ChildResult& result);
  void stop();

  std::vector<std::string> command_;
  TalkingChild child_;
  std::string pending_;        // the worker's output not yet taken as a reply
  std::string errors_;         // the end of its standard error since the request
  bool replied_ = false;       // some worker of this thread has replied
  bool bind_now_ = true;       // the worker starts with LD_BIND_NOW
  bool exec_per_run_ = false;  // no worker could be exec'd: each run is a satrun solve
};

}  // namespace host
