// Comparison of the gate's values with the same text read by nlohmann::json,
// the differential oracle. Both hold object keys in byte order, both keep
// the last of duplicate keys, and both classify numbers the same way
// (unsigned 64-bit, signed 64-bit, double), so an accepted text must give
// equal values, kind for kind and bit for bit.
#pragma once

#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "boundary/json_value.h"

namespace gate_test {

// Empty when `ours` and `theirs` are equal; otherwise where they first
// differ, as a path of keys and indices.
inline std::string json_difference(const boundary::JsonValue& ours, const nlohmann::json& theirs,
                                   const std::string& path = "$");

inline std::string json_difference(const boundary::JsonObject& ours, const nlohmann::json& theirs,
                                   const std::string& path = "$") {
  if (!theirs.is_object()) return path + ": oracle holds no object";
  if (ours.size() != theirs.size()) return path + ": member counts differ";
  auto their_member = theirs.begin();
  for (uint64_t i = 0; i < ours.size(); ++i, ++their_member) {
    const std::string key(boundary::view_of(ours.members[i].key));
    if (key != their_member.key()) return path + ": key " + std::to_string(i) + " differs";
    std::string inner = json_difference(ours.members[i].value, their_member.value(), path + "." + key);
    if (!inner.empty()) return inner;
  }
  return {};
}

inline std::string json_difference(const boundary::JsonValue& ours, const nlohmann::json& theirs,
                                   const std::string& path) {
  using boundary::JsonKind;
  auto differs = [&path](const char* what) { return path + ": " + what; };
  switch (ours.kind()) {
    case JsonKind::null: return theirs.is_null() ? "" : differs("expected null");
    case JsonKind::boolean:
      return theirs.is_boolean() && theirs.get<bool>() == ours.as_boolean() ? "" : differs("boolean differs");
    case JsonKind::unsigned_integer:
      return theirs.is_number_unsigned() && theirs.get<uint64_t>() == ours.as_unsigned_integer()
                 ? ""
                 : differs("unsigned integer differs");
    case JsonKind::signed_integer:
      return theirs.is_number_integer() && !theirs.is_number_unsigned() &&
                     theirs.get<int64_t>() == ours.as_signed_integer()
                 ? ""
                 : differs("signed integer differs");
    case JsonKind::floating: {
      if (!theirs.is_number_float()) return differs("expected a double");
      const double a = ours.as_floating();
      const double b = theirs.get<double>();
      return std::memcmp(&a, &b, sizeof a) == 0 ? "" : differs("double differs");
    }
    case JsonKind::string:
      return theirs.is_string() && theirs.get_ref<const std::string&>() == ours.as_string() ? ""
                                                                                            : differs("string differs");
    case JsonKind::array: {
      if (!theirs.is_array()) return differs("expected an array");
      const auto& items = ours.as_array();
      if (items.size() != theirs.size()) return differs("array lengths differ");
      for (uint64_t i = 0; i < items.size(); ++i) {
        std::string inner = json_difference(items[i], theirs[i], path + "[" + std::to_string(i) + "]");
        if (!inner.empty()) return inner;
      }
      return {};
    }
    case JsonKind::object: return json_difference(ours.as_object(), theirs, path);
  }
  return differs("unknown kind");
}

}  // namespace gate_test
