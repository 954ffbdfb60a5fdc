// `satrun summary` and `satrun plot`: the summary tables and the plot of a
// bench from its saved lines, from one file or from the files of a sweep's
// shards (bench_merge.h). Both give what a one-process bench of the same grid
// gives. Lines of another grid, or that are not runs, are refused (status
// 2); a grid with jobs missing is summarised (or drawn) as far as it goes
// and ends with status 1, and so does a grid with a job given twice, which
// is neither summarised nor drawn: which of its lines counts is for the
// user to say.
#include <iostream>

#include "host/bench_merge.h"
#include "host/bench_plot.h"
#include "host/bench_summary.h"
#include "host/commands.h"
#include "host/output_error.h"
#include "host/same_file_check.h"
#include "host/sweep_folder.h"
#include "host/waking_output.h"

namespace host {
namespace {

constexpr int incomplete_status = 1;

std::vector<NamedFile> input_files(const std::vector<std::string>& paths) {
  std::vector<NamedFile> files;
  for (const std::string& path : paths) files.push_back({"--input", path});
  return files;
}

void write_merged_lines(const std::string& path, const MergedLines& merged) {
  WakingFile out(path, false);
  out.empty_regular();
  for (const FiledRun& filed : merged.runs) out.stream() << filed.text << '\n';
  if (!out.close()) throw OutputError("cannot write " + path);
}

}  // namespace

int run_summary(const SummaryOptions& options) {
  refuse_shared_files(input_files(options.input_paths), {{"--lines", options.lines_path}});
  const MergedLines merged = merge_lines_files(options.input_paths, false);
  describe_gaps(std::cerr, "satrun summary", merged);
  if (const std::optional<SweepFolder> folder = sweep_folder_of(options.input_paths); folder && !merged.grid.empty())
    describe_resubmission(std::cerr, "satrun summary", *folder, merged.missing);
  if (merged.runs.empty()) {
    std::cerr << "satrun summary: no run lines to summarise\n";
    return incomplete_status;
  }
  if (!merged.doubled.empty()) {
    std::cerr << "satrun summary: no summary while a job has several lines; remove all but one of each\n";
    return incomplete_status;
  }
  if (!options.lines_path.empty()) write_merged_lines(options.lines_path, merged);
  write_summary(std::cout, merged_runs(merged), merged_module_paths(merged));
  return merged.complete() ? 0 : incomplete_status;
}

int run_plot(const std::vector<std::string>& input_paths, const std::string& output_path) {
  refuse_shared_files(input_files(input_paths), {{"--output", output_path}});
  const MergedLines merged = merge_lines_files(input_paths, true);
  describe_gaps(std::cerr, "satrun plot", merged);
  if (!merged.doubled.empty()) {
    std::cerr << "satrun plot: no plot while a job has several lines; remove all but one of each\n";
    return incomplete_status;
  }
  write_plot_file(output_path, merged_runs(merged));
  return merged.complete() || merged.grid.empty() ? 0 : incomplete_status;
}

}  // namespace host
