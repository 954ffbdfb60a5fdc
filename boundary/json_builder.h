// The reader handler that builds JsonValues: arrays keep text order, objects
// are sorted by key with the last duplicate winning (JsonObject::
// from_text_order). Everything built so far belongs to the builder until
// take_root, so a text rejected halfway leaves nothing behind once the
// builder is dropped.
#pragma once

#include <cstdint>
#include <string_view>

#include "boundary/json_value.h"
#include "support/growable_array.h"

namespace boundary {

// An array or object whose closing bracket has not been read yet.
struct OpenJsonContainer {
  bool is_object = false;
  support::Vec<JsonValue> items;     // array elements so far
  support::Vec<JsonMember> members;  // object members so far, in text order
  support::Vec<char> key;            // key of the member whose value comes next
};

class JsonBuilder {
 public:
  bool on_null() { return add(JsonValue()); }
  bool on_boolean(bool value) { return add(JsonValue::boolean(value)); }
  bool on_unsigned_integer(uint64_t value) { return add(JsonValue::unsigned_integer(value)); }
  bool on_signed_integer(int64_t value) { return add(JsonValue::signed_integer(value)); }
  bool on_floating(double value) { return add(JsonValue::floating(value)); }
  bool on_string(std::string_view text) { return add(JsonValue::string(copy_of(text))); }
  bool on_key(std::string_view key);
  bool on_array_begin() { return open(false); }
  bool on_object_begin() { return open(true); }
  bool on_array_end() { return close(); }
  bool on_object_end() { return close(); }

  // The completed top-level value; null until one is complete.
  JsonValue take_root() { return static_cast<JsonValue&&>(root_); }

 private:
  bool add(JsonValue value);
  bool open(bool is_object);
  bool close();

  support::Vec<OpenJsonContainer> open_;
  JsonValue root_;
};

}  // namespace boundary

template <>
inline constexpr bool support::trivially_relocatable<boundary::OpenJsonContainer> = true;
