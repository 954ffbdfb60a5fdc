// The bench's JSON lines, each written whole (newline included) in one write
// and flushed. On a stream that cannot be reordered afterwards (standard
// output, a pipe) they come in job order, whatever order the runs finish in,
// so that two benches over the same grid write the same lines in the same
// order. Into a file they go as the runs finish, so that a bench killed
// outright loses no finished run; the bench puts the file in job order when
// it ends (bench_line_file.h).
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

#include "host/bench_run.h"

namespace host {

enum class LineOrder { job, finish };

class BenchLineWriter {
 public:
  BenchLineWriter(std::ostream& out, std::size_t jobs, LineOrder order = LineOrder::job);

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
  const LineOrder order_;
  mutable std::mutex mutex_;
  std::vector<std::optional<BenchRun>> runs_;
  std::vector<bool> finished_;
  std::size_t next_ = 0;
  std::size_t done_ = 0;
  bool lost_ = false;
};

}  // namespace host
