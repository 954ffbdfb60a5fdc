#include "boundary/hyperparameter_gate.h"

namespace boundary {

GateOutcome run_hyperparameter_gate(const uint8_t*, uint64_t) {
  GateOutcome outcome;
  outcome.accepted = false;
  return outcome;
}

}  // namespace boundary
