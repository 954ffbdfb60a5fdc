// One figure of a report or a bench line read from its JSON value as its
// declared type and kind, exactly: an integer member takes only a JSON
// integer within the member's range (never 1e30 or 2.5, whose conversion
// would be undefined or silently cut), a count is never negative, seconds
// are a finite number not below zero. A value that is not its figure is an
// nlohmann::json::type_error naming the key, which the readers turn into a
// refusal naming the file and line.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace host::field_detail {

[[noreturn]] inline void refuse_value(const char* name, const char* expected, const nlohmann::json& value) {
  throw nlohmann::json::type_error::create(
      302, std::string("key '") + name + "': expected " + expected + ", got " + value.dump(), &value);
}

template <class T>
T integer_value(const nlohmann::json& value, const char* name, bool never_negative) {
  const bool count = never_negative || std::is_unsigned_v<T>;
  const char* expected = count ? "a whole number from 0" : "a whole number";
  if (!value.is_number_integer()) refuse_value(name, expected, value);
  if (value.is_number_unsigned()) {
    const auto number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<T>::max()))
      refuse_value(name, "a smaller whole number", value);
    return static_cast<T>(number);
  }
  const auto number = value.get<int64_t>();
  if (count && number < 0) refuse_value(name, expected, value);
  if constexpr (std::is_signed_v<T>) {
    if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max())
      refuse_value(name, "a whole number in range", value);
  } else {
    if (static_cast<uint64_t>(number) > static_cast<uint64_t>(std::numeric_limits<T>::max()))
      refuse_value(name, "a smaller whole number", value);
  }
  return static_cast<T>(number);
}

// `never_negative`: a count, or seconds.
template <class T>
T field_value(const nlohmann::json& value, const char* name, bool never_negative) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) refuse_value(name, "a boolean (true or false)", value);
    return value.get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) refuse_value(name, "a string", value);
    return value.get<std::string>();
  } else if constexpr (std::is_floating_point_v<T>) {
    const char* expected = never_negative ? "a number from 0" : "a finite number";
    if (!value.is_number()) refuse_value(name, expected, value);
    const T number = value.get<T>();
    if (!std::isfinite(number) || (never_negative && number < 0)) refuse_value(name, expected, value);
    return number;
  } else {
    return integer_value<T>(value, name, never_negative);
  }
}

}  // namespace host::field_detail
