/*
 * Turns finished runs into JSON lines on a stream, at once or held back until job order allows;
 * finish() fills one slot per job, write_rest() writes what is left behind an unfinished job, and
 * take_runs() empties the slots, so it comes last.
 */
#include "host/bench_lines.h"

namespace host {

BenchLineWriter::BenchLineWriter(std::ostream& out, std::size_t jobs, LineOrder order)
    : out_(out), order_(order), runs_(jobs), finished_(jobs, false) {}

void BenchLineWriter::write(const BenchRun& run) {
  if (lost_) return;
  // One piece, so that the stream's buffer (empty after the last flush)
  // passes the line on in one write.
  const std::string line = bench_run_json(run).dump() + '\n';
  out_.write(line.data(), static_cast<std::streamsize>(line.size()));
  out_.flush();
  lost_ = !out_;
}

std::size_t BenchLineWriter::finish(std::size_t index, std::optional<BenchRun> run) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_.at(index) = true;
  done_ += run.has_value();
  if (order_ == LineOrder::finish && run) write(*run);
  // The move comes after the write above, which still reads the run.
  runs_[index] = std::move(run);
  // When job 1 ends first, nothing is written; once job 0 ends, both lines go out and next_
  // becomes 2.
  if (order_ == LineOrder::job)
    for (; next_ < runs_.size() && finished_[next_]; ++next_)
      if (runs_[next_]) write(*runs_[next_]);
  return done_;
}

void BenchLineWriter::write_rest() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (order_ == LineOrder::finish) return;
  for (; next_ < runs_.size(); ++next_)
    if (runs_[next_]) write(*runs_[next_]);
}

bool BenchLineWriter::lost() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lost_;
}

std::vector<BenchRun> BenchLineWriter::take_runs() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<BenchRun> runs;
  for (std::optional<BenchRun>& run : runs_)
    if (run) runs.push_back(std::move(*run));
  return runs;
}

}  // namespace host
