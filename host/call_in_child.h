// One entry_point call in a child process of its own, so that whatever the
// module does (overdraw its budget and end the process, crash, run past a
// time limit) the caller survives with everything the call produced so far:
// the counters before the call, every save the moment it is made, the
// result, and the counters at the end (also at fuel exhaustion and when the
// child is stopped), streamed over the child's result channel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/module_session.h"

namespace host {

enum class CallEnd {
  returned,        // entry_point returned (success or an error result)
  fuel_exhausted,  // the module ended the process with status 87
  time_limit,      // stopped by the time limit
  interrupted,     // stopped because this process got SIGINT or SIGTERM
  signal,          // ended by a signal of its own
  exit,            // ended the process with another status, or before returning
};

struct ChildCall {
  CallOutcome outcome;  // `after` as last sent (before the call when nothing was); `seconds`
                        // and `processor_seconds` of the call, or of the child's life when
                        // the call did not return
  CallEnd end = CallEnd::exit;
  int signal = 0;  // the signal that ended it, or that interrupted this process
  int exit_status = -1;
  std::string module_output;  // all the module wrote on standard output
  int64_t peak_resident_bytes = 0;
};

// Forks (so the caller must be running one thread), makes the call in the
// child, and waits for its end. Interruptions are watched from here on.
ChildCall call_in_child(const LoadedModule& module, const sat_abi::Challenge& challenge, const CallOptions& options,
                        std::optional<double> time_limit_seconds);

}  // namespace host
