// One solve on a module that is loaded already: the challenge from the
// options, the call in a child process, the report to a stream. `satrun
// solve` opens the module and writes to standard output; a bench's run
// worker (run_worker.h) keeps its modules loaded and writes each report back
// to the bench.
#pragma once

#include <ostream>
#include <string>

#include "host/commands.h"
#include "host/module_session.h"

namespace host {

// Returns the exit status `satrun solve` gives for the run. `module_file_digest`
// is the module file's digest (build_info.h), which the report records; a
// caller that keeps the module loaded computes it once. `notes`, when not
// null, is told how a run ended that did not return.
int solve_with_module(const LoadedModule& module, const std::string& module_file_digest, const SolveOptions& options,
                      std::ostream& out, const std::string& destination, std::ostream* notes);

}  // namespace host
