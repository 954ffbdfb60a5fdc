// The hyperparameter gate: a strict JSON reader that accepts exactly one
// JSON object (whitespace around it), and turns it into a JsonObject.
#pragma once

#include <cstdint>

#include "boundary/json_value.h"
#include "support/growable_array.h"

namespace boundary {

// Why and where a text was rejected; line and column count from 1.
struct GateRejection {
  support::Vec<char> message;
  uint64_t line = 0;
  uint64_t column = 0;
};

struct GateOutcome {
  bool accepted = false;
  JsonObject map;            // valid when accepted
  GateRejection rejection;   // valid when not accepted
};

GateOutcome run_hyperparameter_gate(const uint8_t* text, uint64_t length);

}  // namespace boundary
