// The solver native_sat: a focused random walk over the assignment of a
// satisfiability challenge. It reports every solution it wants kept through
// the host's save callback and returns success on every path that returns.
#pragma once

#include "abi/boundary_layout.h"

namespace boundary {
struct JsonObject;
}

namespace native_sat {

// `hyperparameters` is absent (null) or a present, possibly empty, map; this
// solver takes none and never reads it.
sat_abi::ResultWord solve_challenge(const sat_abi::Challenge& challenge, const sat_abi::SaveCallback& save,
                                    const boundary::JsonObject* hyperparameters);

// Prints the solver's help text on standard output.
void print_help();

}  // namespace native_sat
