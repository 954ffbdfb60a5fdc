#include "boundary/json_value.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "support/fatal_error.h"
#include "support/module_heap.h"

namespace boundary {

int compare_key_bytes(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  if (common != 0) {
    const int order = std::memcmp(a.data(), b.data(), common);
    if (order != 0) return order;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

support::Vec<char> copy_of(std::string_view bytes) {
  if (bytes.empty()) return {};
  char* block = static_cast<char*>(support::heap_allocate(bytes.size(), 1));
  std::memcpy(block, bytes.data(), bytes.size());
  return support::Vec<char>::adopt({bytes.size(), block, bytes.size()});
}

namespace {

std::string_view key_of(const JsonMember& member) { return view_of(member.key); }

// Index of the first member whose key is not below `key`.
uint64_t lower_bound_of(const support::Vec<JsonMember>& members, std::string_view key) {
  uint64_t low = 0;
  uint64_t high = members.size();
  while (low < high) {
    const uint64_t middle = low + (high - low) / 2;
    if (compare_key_bytes(key_of(members[middle]), key) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

bool strictly_ascending(const support::Vec<JsonMember>& members) {
  for (uint64_t i = 1; i < members.size(); ++i) {
    if (compare_key_bytes(key_of(members[i - 1]), key_of(members[i])) >= 0) return false;
  }
  return true;
}

// One member's place in the sort: its key and its position in the text.
// Sorting these small records, rather than positions that lead to the
// members and from there to the keys, saves one memory indirection per
// comparison.
struct SortEntry {
  const char* key;
  uint64_t key_length;
  uint64_t position;

  std::string_view key_view() const { return {key, static_cast<std::size_t>(key_length)}; }
};

}  // namespace

// Sorting by (key, text position) puts the occurrences of one key next to
// each other in text order, so the last of each run is the one that wins.
// The members are then moved, in that order, into storage of the exact
// final size; what stays behind (moved-from shells and the values of earlier
// duplicates) is released with the text-order array.
JsonObject JsonObject::from_text_order(support::Vec<JsonMember> members) {
  JsonObject object;
  if (strictly_ascending(members)) {
    object.members = std::move(members);
    return object;
  }
  const uint64_t count = members.size();
  support::Vec<SortEntry> order = support::Vec<SortEntry>::with_capacity(count);
  for (uint64_t i = 0; i < count; ++i) order.push({members[i].key.data(), members[i].key.size(), i});
  std::sort(order.begin(), order.end(), [](const SortEntry& a, const SortEntry& b) {
    const int by_key = compare_key_bytes(a.key_view(), b.key_view());
    return by_key < 0 || (by_key == 0 && a.position < b.position);
  });
  auto last_of_run = [&order, count](uint64_t i) {
    return i + 1 == count || compare_key_bytes(order[i].key_view(), order[i + 1].key_view()) != 0;
  };
  uint64_t unique = 0;
  for (uint64_t i = 0; i < count; ++i) unique += last_of_run(i) ? 1 : 0;
  object.members = support::Vec<JsonMember>::with_capacity(unique);
  for (uint64_t i = 0; i < count; ++i) {
    if (last_of_run(i)) object.members.push(std::move(members[order[i].position]));
  }
  return object;
}

const JsonValue* JsonObject::find(std::string_view key) const {
  const uint64_t at = lower_bound_of(members, key);
  if (at == members.size() || compare_key_bytes(key_of(members[at]), key) != 0) return nullptr;
  return &members[at].value;
}

void JsonObject::insert_or_replace(support::Vec<char> key, JsonValue value) {
  const uint64_t at = lower_bound_of(members, view_of(key));
  if (at < members.size() && compare_key_bytes(key_of(members[at]), view_of(key)) == 0) {
    members[at].value = std::move(value);
    return;
  }
  members.push(JsonMember{std::move(key), std::move(value)});
  std::rotate(members.begin() + at, members.end() - 1, members.end());
}

JsonValue::JsonValue(JsonValue&& other) noexcept : kind_(JsonKind::null), unsigned_integer_(0) {
  *this = std::move(other);
}

// A value moves by its bytes (it is trivially relocatable); the source is
// left null, owning nothing.
JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  if (this != &other) {
    release();
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(JsonValue));
    other.kind_ = JsonKind::null;
    other.unsigned_integer_ = 0;
  }
  return *this;
}

void JsonValue::release() {
  switch (kind_) {
    case JsonKind::string: string_.~Vec(); break;
    case JsonKind::array: array_.~Vec(); break;
    case JsonKind::object: object_.~JsonObject(); break;
    default: break;
  }
  kind_ = JsonKind::null;
  unsigned_integer_ = 0;
}

JsonValue JsonValue::boolean(bool value) {
  JsonValue v;
  v.kind_ = JsonKind::boolean;
  v.boolean_ = value;
  return v;
}

JsonValue JsonValue::unsigned_integer(uint64_t value) {
  JsonValue v;
  v.kind_ = JsonKind::unsigned_integer;
  v.unsigned_integer_ = value;
  return v;
}

JsonValue JsonValue::signed_integer(int64_t value) {
  JsonValue v;
  v.kind_ = JsonKind::signed_integer;
  v.signed_integer_ = value;
  return v;
}

JsonValue JsonValue::floating(double value) {
  JsonValue v;
  v.kind_ = JsonKind::floating;
  v.floating_ = value;
  return v;
}

JsonValue JsonValue::string(support::Vec<char> text) {
  JsonValue v;
  v.kind_ = JsonKind::string;
  new (&v.string_) support::Vec<char>(std::move(text));
  return v;
}

JsonValue JsonValue::array(support::Vec<JsonValue> items) {
  JsonValue v;
  v.kind_ = JsonKind::array;
  new (&v.array_) support::Vec<JsonValue>(std::move(items));
  return v;
}

JsonValue JsonValue::object(JsonObject members) {
  JsonValue v;
  v.kind_ = JsonKind::object;
  new (&v.object_) JsonObject(std::move(members));
  return v;
}

void JsonValue::expect(JsonKind kind) const {
  if (kind_ != kind) support::fatal_error("JSON value of another kind");
}

bool JsonValue::as_boolean() const {
  expect(JsonKind::boolean);
  return boolean_;
}

uint64_t JsonValue::as_unsigned_integer() const {
  expect(JsonKind::unsigned_integer);
  return unsigned_integer_;
}

int64_t JsonValue::as_signed_integer() const {
  expect(JsonKind::signed_integer);
  return signed_integer_;
}

double JsonValue::as_floating() const {
  expect(JsonKind::floating);
  return floating_;
}

std::string_view JsonValue::as_string() const {
  expect(JsonKind::string);
  return view_of(string_);
}

const support::Vec<JsonValue>& JsonValue::as_array() const {
  expect(JsonKind::array);
  return array_;
}

const JsonObject& JsonValue::as_object() const {
  expect(JsonKind::object);
  return object_;
}

JsonObject JsonValue::take_object() {
  expect(JsonKind::object);
  JsonObject taken = std::move(object_);
  release();
  return taken;
}

}  // namespace boundary
