// The bench's JSON lines in job order, whatever order the runs finish in, so
// that two benches over the same grid write the same lines in the same order.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

#include "host/bench_run.h"

namespace host {

class BenchLineWriter {
 public:
  BenchLineWriter(std::ostream& out, std::size_t jobs);

  // Records how job `index` ended (empty: an interruption stopped it, and it
  // has no line) and writes every line that no unfinished job holds back.
  // Returns the number of runs finished so far. Safe from several threads.
  std::size_t finish(std::size_t index, std::optional<BenchRun> run);

  // After the workers are done: the lines still held back behind a job that
  // never finished (the bench was interrupted).
  void write_rest();

  // A write failed; every later line would be lost too.
  bool lost() const;

  // The finished runs in job order.
  std::vector<BenchRun> take_runs();

 private:
  void write(const BenchRun& run);

  std::ostream& out_;
  mutable std::mutex mutex_;
  std::vector<std::optional<BenchRun>> runs_;
  std::vector<bool> finished_;
  std::size_t next_ = 0;
  std::size_t done_ = 0;
  bool lost_ = false;
};

}  // namespace host
