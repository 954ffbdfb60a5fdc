// Any bytes as a file of bench lines, as resume, summary and plot read
// them: the runs of its whole lines, or an InputError that names the input
// and line, never another exception, a crash or undefined behaviour (a
// figure such as 1e30 for a 64-bit integer is refused, not converted). An
// accepted file ends its whole lines where it says, each run keeps its
// line's text, its figures are in range, and each run written again reads
// back to the same line.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/bench_line_file.h"
#include "host/commands.h"
#include "host/input_error.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "bench line reader: %s\n", what);
  std::abort();
}

void check_run(const host::FiledRun& filed, const std::string& text) {
  const host::BenchRun& run = filed.run;
  if (text.find(filed.text + '\n') == std::string::npos) fail("a run's text is no line of the input");
  if (filed.where.rfind("input:", 0) != 0) fail("a run's place does not name the input");
  if (!std::isfinite(run.report.seconds) || run.report.seconds < 0) fail("seconds out of range accepted");
  if (!std::isfinite(run.report.processor_seconds) || run.report.processor_seconds < 0)
    fail("processor seconds out of range accepted");
  if (run.job.variables < 1 || run.job.variables > host::largest_generated_variable_count)
    fail("a variable count no bench runs accepted");
  const std::string line = host::bench_run_json(run).dump();
  const host::BenchRun again = host::bench_run_from_json(nlohmann::json::parse(line), "again");
  if (host::bench_run_json(again).dump() != line) fail("a run written again reads back otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  host::LinesFile file;
  try {
    file = host::read_lines_file(text, "input");
  } catch (const host::InputError& error) {
    if (std::string_view(error.what()).substr(0, 6) != "input:") fail("error does not name the input");
    return 0;
  }
  if (file.whole_bytes > size || (file.whole_bytes > 0 && text[file.whole_bytes - 1] != '\n'))
    fail("whole lines do not end at a newline");
  if (file.unfinished_line != (file.whole_bytes < size)) fail("a cut last line not marked");
  if (text.find('\n', file.whole_bytes) != std::string::npos) fail("a whole line after the end of the whole lines");
  for (const host::FiledRun& filed : file.runs) check_run(filed, text);
  return 0;
}
