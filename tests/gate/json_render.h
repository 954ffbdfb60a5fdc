// A canonical text of a JsonValue for test expectations, spelling out what
// the gate decided: numbers carry their class (u = unsigned integer,
// i = signed integer, f = double, printed with 17 significant digits),
// strings show every byte outside printable ASCII as \xNN, and objects list
// their members in the order the map holds them.
#pragma once

#include <cstdio>
#include <string>

#include "boundary/json_value.h"

namespace gate_test {

inline void render_string(std::string& out, std::string_view bytes) {
  out += '"';
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte > 0x7E) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

inline void render(std::string& out, const boundary::JsonValue& value);

inline void render(std::string& out, const boundary::JsonObject& object) {
  out += '{';
  for (uint64_t i = 0; i < object.members.size(); ++i) {
    if (i != 0) out += ',';
    render_string(out, boundary::view_of(object.members[i].key));
    out += ':';
    render(out, object.members[i].value);
  }
  out += '}';
}

inline void render(std::string& out, const boundary::JsonValue& value) {
  using boundary::JsonKind;
  char number[40];
  switch (value.kind()) {
    case JsonKind::null: out += "null"; break;
    case JsonKind::boolean: out += value.as_boolean() ? "true" : "false"; break;
    case JsonKind::unsigned_integer:
      std::snprintf(number, sizeof number, "u%llu", static_cast<unsigned long long>(value.as_unsigned_integer()));
      out += number;
      break;
    case JsonKind::signed_integer:
      std::snprintf(number, sizeof number, "i%lld", static_cast<long long>(value.as_signed_integer()));
      out += number;
      break;
    case JsonKind::floating:
      std::snprintf(number, sizeof number, "f%.17g", value.as_floating());
      out += number;
      break;
    case JsonKind::string: render_string(out, value.as_string()); break;
    case JsonKind::array: {
      out += '[';
      const auto& items = value.as_array();
      for (uint64_t i = 0; i < items.size(); ++i) {
        if (i != 0) out += ',';
        render(out, items[i]);
      }
      out += ']';
      break;
    }
    case JsonKind::object: render(out, value.as_object()); break;
  }
}

inline std::string rendered(const boundary::JsonObject& object) {
  std::string out;
  render(out, object);
  return out;
}

}  // namespace gate_test
