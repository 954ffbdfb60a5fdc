// The hyperparameter gate: the one way a hyperparameter text becomes a map.
// It accepts exactly one JSON object, with the four whitespace bytes (space,
// line feed, tab, carriage return) allowed around it, and nothing else:
//
// - an empty or whitespace-only text is "EOF while parsing a value";
// - a text whose first non-whitespace byte is not "{" is an invalid-type
//   error, "invalid type: <what was found>, expected a map", where what was
//   found is `sequence`, `string "..."`, `integer 7`, `floating point 1.5`,
//   `number 1e400` (too large for a double), `boolean true`, `null`, or, for
//   a byte that starts no JSON value, `byte-order mark`, `character 'x'` or
//   `byte 0x0C`;
// - inside the object the strict reader of json_reader.h applies, with a
//   remaining depth of 128, so at most 127 levels of nesting (the top-level
//   object being the first);
// - anything but whitespace after the closing "}" is "trailing characters".
//
// A rejection carries the message and the line and column of the offending
// byte (json_position_of), or of the position just past the last byte when
// the text ended too early. Any byte sequence of any length may be passed;
// the gate never reads past `length` and never fails otherwise than by a
// rejection (running out of memory aside).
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

// Exactly one side is populated: the map when accepted, else the rejection.
// A rejected outcome owns no part of the text's values.
struct GateOutcome {
  bool accepted = false;
  JsonObject map;           // valid when accepted
  GateRejection rejection;  // valid when not accepted
};

// The remaining-depth count the gate starts with.
inline constexpr uint32_t gate_depth_limit = 128;

GateOutcome run_hyperparameter_gate(const uint8_t* text, uint64_t length);

}  // namespace boundary
