// Helpers the gate's tests share: running the gate on a text, and building
// long texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "boundary/hyperparameter_gate.h"

namespace gate_test {

inline boundary::GateOutcome gate(std::string_view text) {
  return boundary::run_hyperparameter_gate(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

inline std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace gate_test
