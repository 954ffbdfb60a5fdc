// The challenge a solve hands to the module, from whichever input its
// options name: a DIMACS file (compressed or not, standard input for "-"),
// a JSON challenge record, or the generator. Whatever the source, a
// challenge whose records and module state would not fit this machine's
// memory is refused before anything large is allocated.
#pragma once

#include "host/challenge_records.h"
#include "host/commands.h"
#include "host/run_report.h"
#include "host/seed_text.h"

namespace host {

// Fills the source figures of the report; `seed` is the solve's seed, which
// a JSON record replaces with its own.
HostChallenge load_solve_challenge(const SolveOptions& options, const Seed& seed, ChallengeSource& source);

}  // namespace host
