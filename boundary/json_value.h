// JSON values as the hyperparameter gate hands them out: the hyperparameter
// map is a JsonObject, an ordered map whose keys are held in ascending byte
// order, each once. A value owns everything in it, on the module heap; the
// map is released by dropping it.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/growable_array.h"

namespace boundary {

class JsonValue;
struct JsonMember;

// Plain byte-wise order of two keys: negative, zero or positive.
int compare_key_bytes(std::string_view a, std::string_view b);

struct JsonObject {
  support::Vec<JsonMember> members;  // ascending key bytes, keys unique

  // Builds an object from members in the order they appeared in a text:
  // sorts them by key and keeps, of each key, the last occurrence; the
  // values of earlier occurrences are released. O(n log n), and no extra
  // memory when the keys already come in ascending order.
  static JsonObject from_text_order(support::Vec<JsonMember> members);

  uint64_t size() const { return members.size(); }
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

// One JSON value: a kind and the payload of that kind. Reading the payload
// of another kind is the fatal error "JSON value of another kind".
class JsonValue {
 public:
  JsonValue() : kind_(JsonKind::null), unsigned_integer_(0) {}
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(JsonValue&& other) noexcept;
  JsonValue(const JsonValue&) = delete;
  JsonValue& operator=(const JsonValue&) = delete;
  ~JsonValue() { release(); }

  static JsonValue boolean(bool value);
  static JsonValue unsigned_integer(uint64_t value);
  static JsonValue signed_integer(int64_t value);
  static JsonValue floating(double value);
  static JsonValue string(support::Vec<char> text);       // UTF-8, escapes resolved
  static JsonValue array(support::Vec<JsonValue> items);  // in text order
  static JsonValue object(JsonObject members);

  JsonKind kind() const { return kind_; }
  bool as_boolean() const;
  uint64_t as_unsigned_integer() const;
  int64_t as_signed_integer() const;
  double as_floating() const;
  std::string_view as_string() const;
  const support::Vec<JsonValue>& as_array() const;
  const JsonObject& as_object() const;
  // Moves the object out of an object value, which is left null.
  JsonObject take_object();

 private:
  void expect(JsonKind kind) const;
  void release();

  JsonKind kind_;
  union {
    bool boolean_;
    uint64_t unsigned_integer_;
    int64_t signed_integer_;
    double floating_;
    support::Vec<char> string_;
    support::Vec<JsonValue> array_;
    JsonObject object_;
  };
};

struct JsonMember {
  support::Vec<char> key;
  JsonValue value;
};

inline std::string_view view_of(const support::Vec<char>& text) {
  return {text.data(), static_cast<std::size_t>(text.size())};
}

// An exact copy of `bytes` in storage of exactly that size (none when empty).
support::Vec<char> copy_of(std::string_view bytes);

}  // namespace boundary

// Values, members and objects hold only growable arrays and plain scalars,
// none of which points into itself, so they move by copying their bytes.
template <>
inline constexpr bool support::trivially_relocatable<boundary::JsonValue> = true;
template <>
inline constexpr bool support::trivially_relocatable<boundary::JsonMember> = true;
template <>
inline constexpr bool support::trivially_relocatable<boundary::JsonObject> = true;
