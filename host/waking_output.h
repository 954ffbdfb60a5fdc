// Standard output written so that SIGINT or SIGTERM still ends a run whose
// reader has stopped reading (a stalled pipe or FIFO). A plain write to a
// full pipe sleeps in the kernel, and the interruption handler, installed
// with SA_RESTART, only restarts it: the process would wait for its reader
// for ever. Here every write to a descriptor that can block is preceded by
// a poll that wakes every 100 ms to look for an interruption, and writes no
// more than PIPE_BUF bytes, which a pipe that polls writable takes without
// sleeping.
//
// Once an interruption has been received, a write that has waited for one
// second ends: the output is given up and the command ends with the
// signal's status (interrupted_output_signal). A reader that keeps reading,
// however slowly, gets everything.
#pragma once

namespace host {

// Puts std::cout on a buffer that writes descriptor 1 as above. Called once,
// before anything is written.
void use_waking_standard_output();

// The signal that ended a blocked write of standard output, or 0.
int interrupted_output_signal();

// The errno of a write of standard output that failed (EPIPE for a closed
// pipe, ENOSPC for a full disk), or 0.
int standard_output_error();

}  // namespace host
