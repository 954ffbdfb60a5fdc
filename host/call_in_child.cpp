#include "host/call_in_child.h"

#include <signal.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/child_process.h"
#include "host/run_endings.h"

namespace host {
namespace {

// The result channel carries records of a tag byte and a payload.
enum Tag : char {
  started_tag = 'B',   // Counters before the call
  save_tag = 'S',      // uint64 length, then the assignment bytes
  returned_tag = 'R',  // uint8 succeeded, uint64 length, then the error text
  counters_tag = 'C',  // Counters, then the double seconds and processor seconds the call took
};

constexpr std::size_t counters_size = 5 * sizeof(int64_t);

void append_bytes(std::string& record, const void* bytes, std::size_t size) {
  record.append(static_cast<const char*>(bytes), size);
}

void append_counters(std::string& record, const Counters& counters) {
  for (int64_t value : {counters.fuel_remaining, static_cast<int64_t>(counters.runtime_signature),
                        counters.curr_memory_usage, counters.total_memory_usage, counters.max_memory_usage})
    append_bytes(record, &value, sizeof value);
}

// The child's side. A stop request (SIGTERM from the parent) may arrive
// while a record is half written; it then waits until the record is whole,
// so the channel never holds a torn record.
namespace child {

int channel = -1;
const LoadedModule* module = nullptr;
timespec call_start{};
timespec call_start_processor{};
volatile sig_atomic_t writing = 0;
volatile sig_atomic_t pending_stop = 0;
volatile sig_atomic_t counters_sent = 0;

double seconds_since(clockid_t clock, const timespec& start) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) * 1e-9;
}

// Only async-signal-safe work: relaxed loads of the counters and one write
// of a record built on the stack.
void send_counters() {
  if (counters_sent) return;
  counters_sent = 1;
  const Counters counters = module->read_counters();
  const int64_t values[5] = {counters.fuel_remaining, static_cast<int64_t>(counters.runtime_signature),
                             counters.curr_memory_usage, counters.total_memory_usage, counters.max_memory_usage};
  const double seconds = seconds_since(CLOCK_MONOTONIC, call_start);
  const double processor_seconds = seconds_since(CLOCK_PROCESS_CPUTIME_ID, call_start_processor);
  char record[1 + counters_size + 2 * sizeof(double)];
  record[0] = counters_tag;
  std::memcpy(record + 1, values, counters_size);
  std::memcpy(record + 1 + counters_size, &seconds, sizeof seconds);
  std::memcpy(record + 1 + counters_size + sizeof seconds, &processor_seconds, sizeof processor_seconds);
  write_all(channel, record, sizeof record);
}

[[noreturn]] void end_by(int signal) {
  send_counters();
  ::signal(signal, SIG_DFL);
  raise(signal);
  _exit(status_for_signal(signal));
}

void on_stop(int signal) {
  if (writing) {
    pending_stop = signal;
    return;
  }
  end_by(signal);
}

void send(const std::string& record) {
  writing = 1;
  write_all(channel, record.data(), record.size());
  writing = 0;
  if (pending_stop) end_by(pending_stop);
}

// The last record, sent once: at the call's return, or from exit when the
// module ends the process from inside the call (fuel exhaustion).
void send_final_counters() {
  writing = 1;
  send_counters();
  writing = 0;
  if (pending_stop) end_by(pending_stop);
}

int run_call(const LoadedModule& loaded, const sat_abi::Challenge& challenge, const CallOptions& options,
             int channel_fd) {
  channel = channel_fd;
  module = &loaded;
  clock_gettime(CLOCK_MONOTONIC, &call_start);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &call_start_processor);
  // Line by line, so that what the module printed survives a stop.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  struct sigaction action {};
  action.sa_handler = on_stop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  std::atexit(send_final_counters);

  CallObserver observer;
  observer.started = [](const Counters& before) {
    std::string record(1, started_tag);
    append_counters(record, before);
    send(record);
  };
  observer.saved = [](const std::vector<uint8_t>& assignment) {
    std::string record(1, save_tag);
    const uint64_t length = assignment.size();
    append_bytes(record, &length, sizeof length);
    append_bytes(record, assignment.data(), assignment.size());
    send(record);
  };
  if (options.process_keys) use_process_keys_in_this_process(*options.process_keys);
  CallOutcome outcome;
  call_entry_point_into(loaded, challenge, options, outcome, observer);
  std::string record(1, returned_tag);
  const uint8_t succeeded = outcome.succeeded;
  const uint64_t length = outcome.error_text.size();
  append_bytes(record, &succeeded, sizeof succeeded);
  append_bytes(record, &length, sizeof length);
  record += outcome.error_text;
  send(record);
  send_final_counters();
  return 0;
}

}  // namespace child

// The parent's side: the records as far as they are whole.
class ChannelReader {
 public:
  explicit ChannelReader(const std::string& bytes) : bytes_(bytes) {}

  bool returned = false;

  void read_into(ChildCall& call) {
    while (at_ < bytes_.size()) {
      const char tag = bytes_[at_++];
      Counters counters;
      if (tag == started_tag && read_counters(counters)) {
        call.outcome.before = call.outcome.after = counters;
      } else if (tag == save_tag) {
        uint64_t length = 0;
        if (!read_value(length) || bytes_.size() - at_ < length) return;
        call.outcome.saves.emplace_back(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                                        bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
        at_ += length;
      } else if (tag == returned_tag) {
        uint8_t succeeded = 0;
        uint64_t length = 0;
        if (!read_value(succeeded) || !read_value(length) || bytes_.size() - at_ < length) return;
        call.outcome.succeeded = succeeded != 0;
        call.outcome.error_text = bytes_.substr(at_, length);
        at_ += length;
        returned = true;
      } else if (double seconds = 0, processor_seconds = 0; tag == counters_tag && read_counters(counters) &&
                                                            read_value(seconds) && read_value(processor_seconds)) {
        call.outcome.after = counters;
        call.outcome.seconds = seconds;
        call.outcome.processor_seconds = processor_seconds;
      } else {
        return;
      }
    }
  }

 private:
  template <typename T>
  bool read_value(T& value) {
    if (bytes_.size() - at_ < sizeof value) return false;
    std::memcpy(&value, bytes_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }

  bool read_counters(Counters& counters) {
    int64_t signature = 0;
    if (!read_value(counters.fuel_remaining) || !read_value(signature) || !read_value(counters.curr_memory_usage) ||
        !read_value(counters.total_memory_usage) || !read_value(counters.max_memory_usage))
      return false;
    counters.runtime_signature = static_cast<uint64_t>(signature);
    return true;
  }

  const std::string& bytes_;
  std::size_t at_ = 0;
};

// The module's way of saying its budget ran out, which satrun passes on.
const int fuel_exhausted_status = ending_row(Ending::fuel_exhausted).exit_status;
// The most of the module's standard output a report keeps.
constexpr std::size_t module_output_bytes = 64 * 1024;

CallEnd end_of(const ChildResult& result, bool returned) {
  if (result.stopped_by == ChildStop::time_limit) return CallEnd::time_limit;
  if (result.stopped_by == ChildStop::interrupt) return CallEnd::interrupted;
  if (!result.exited) return CallEnd::signal;
  if (result.exit_status == fuel_exhausted_status) return CallEnd::fuel_exhausted;
  if (result.exit_status == 0 && returned) return CallEnd::returned;
  return CallEnd::exit;
}

}  // namespace

ChildCall call_in_child(const LoadedModule& module, const sat_abi::Challenge& challenge, const CallOptions& options,
                        std::optional<double> time_limit_seconds) {
  watch_interrupts();
  ChildTask task;
  task.function = [&](int channel_fd) { return child::run_call(module, challenge, options, channel_fd); };
  ChildLimits limits;
  limits.time_limit_seconds = time_limit_seconds;
  // What the module prints goes into the report and every bench line: its
  // end (the exhaustion line is its last) is kept, so that a chatty module
  // can neither fill this process nor make a line too long to read back.
  limits.output_tail_bytes = module_output_bytes;
  const ChildResult result = run_child(task, limits);
  if (!result.started) throw std::runtime_error("cannot start the module's process: " + result.start_error);

  ChildCall call;
  ChannelReader reader(result.results);
  reader.read_into(call);
  call.end = end_of(result, reader.returned);
  // A call that did not return lasted as long as its process, which is also
  // what the time limit measures.
  if (call.end != CallEnd::returned) {
    call.outcome.seconds = result.seconds;
    call.outcome.processor_seconds = result.processor_seconds;
  }
  call.signal = call.end == CallEnd::interrupted ? interrupt_signal() : result.signal;
  call.exit_status = result.exit_status;
  call.module_output = result.output;
  call.peak_resident_bytes = result.peak_resident_bytes;
  return call;
}

}  // namespace host
