// The hyperparameter map: an ordered JSON object whose keys are held in
// ascending byte order, each once. The map owns every key and value in it.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/growable_array.h"

namespace boundary {

struct JsonValue;
struct JsonMember;

struct JsonObject {
  support::Vec<JsonMember> members;  // sorted by key bytes, keys unique

  // The value stored under `key`, or null when there is none.
  const JsonValue* find(std::string_view key) const;
  // Inserts or replaces; on replacement the old value is released and the
  // key keeps its place.
  void insert_or_replace(support::Vec<char> key, JsonValue value);
};

enum class JsonKind : uint8_t {
  null,
  boolean,
  unsigned_integer,  // a non-negative integer literal that fits 64 bits
  signed_integer,    // a negative integer literal that fits 64 bits
  floating,          // every other number
  string,
  array,
  object,
};

struct JsonValue {
  JsonKind kind = JsonKind::null;
  bool boolean = false;
  uint64_t unsigned_integer = 0;
  int64_t signed_integer = 0;
  double floating = 0;
  support::Vec<char> string;        // escapes resolved, UTF-8
  support::Vec<JsonValue> array;    // in text order
  JsonObject object;
};

struct JsonMember {
  support::Vec<char> key;
  JsonValue value;
};

inline std::string_view view_of(const support::Vec<char>& text) {
  return {text.data(), static_cast<std::size_t>(text.size())};
}

}  // namespace boundary
