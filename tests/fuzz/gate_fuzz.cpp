// Any bytes through the hyperparameter gate. The gate must accept exactly
// the texts that a reference JSON reader accepts as one object within the
// gate's nesting and number limits, and an accepted map must hold the same
// keys, in byte order, and the same values as the reference reads. Rejected
// texts must carry a message and a position inside the text; both outcomes
// must give back every byte the gate allocated.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "boundary/hyperparameter_gate.h"
#include "tests/fuzz/checked_heap.h"

namespace {

using nlohmann::json;

// The top-level object is the first level; one more is rejected.
constexpr int deepest_accepted_nesting = 127;

struct Reference {
  bool accepted = false;
  json value;
};

// Reads `text` with the reference reader: an object, nested at most
// `deepest_accepted_nesting` levels, with every number in double range. The
// reference skips a byte-order mark and stops at a NUL byte between tokens;
// JSON allows neither, so such texts count as rejected.
Reference read_reference(std::string_view text) {
  Reference reference;
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return reference;
  int deepest = 0;
  const json::parser_callback_t track_depth = [&deepest](int depth, json::parse_event_t event, json&) {
    if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)
      deepest = depth + 1 > deepest ? depth + 1 : deepest;
    return true;
  };
  try {
    reference.value = json::parse(text.begin(), text.end(), track_depth);
  } catch (const json::exception&) {
    return reference;
  }
  reference.accepted = reference.value.is_object() && deepest <= deepest_accepted_nesting;
  return reference;
}

bool same_number(const boundary::JsonValue& value, const json& expected) {
  switch (value.kind()) {
    case boundary::JsonKind::unsigned_integer:
      if (expected.is_number_unsigned()) return expected.get<uint64_t>() == value.as_unsigned_integer();
      // "-0" is zero, held either way.
      return expected.is_number_integer() && expected.get<int64_t>() == 0 && value.as_unsigned_integer() == 0;
    case boundary::JsonKind::signed_integer:
      return expected.is_number_integer() && !expected.is_number_unsigned() &&
             expected.get<int64_t>() == value.as_signed_integer();
    case boundary::JsonKind::floating: {
      if (!expected.is_number_float()) return false;
      const double reference = expected.get<double>();
      const double held = value.as_floating();
      return std::memcmp(&reference, &held, sizeof reference) == 0;
    }
    default: return false;
  }
}

bool same_object(const boundary::JsonObject& object, const json& expected);

bool same_value(const boundary::JsonValue& value, const json& expected) {
  switch (value.kind()) {
    case boundary::JsonKind::null: return expected.is_null();
    case boundary::JsonKind::boolean: return expected.is_boolean() && expected.get<bool>() == value.as_boolean();
    case boundary::JsonKind::unsigned_integer:
    case boundary::JsonKind::signed_integer:
    case boundary::JsonKind::floating: return same_number(value, expected);
    case boundary::JsonKind::string:
      return expected.is_string() && expected.get_ref<const std::string&>() == value.as_string();
    case boundary::JsonKind::array: {
      const auto& items = value.as_array();
      if (!expected.is_array() || expected.size() != items.size()) return false;
      for (uint64_t i = 0; i < items.size(); ++i)
        if (!same_value(items[i], expected[i])) return false;
      return true;
    }
    case boundary::JsonKind::object: return same_object(value.as_object(), expected);
  }
  return false;
}

// The reference keeps its keys in std::string order, which is byte order,
// so both maps must list the same keys in the same sequence.
bool same_object(const boundary::JsonObject& object, const json& expected) {
  if (!expected.is_object() || expected.size() != object.members.size()) return false;
  uint64_t index = 0;
  for (const auto& [key, value] : expected.items()) {
    const boundary::JsonMember& member = object.members[index++];
    if (boundary::view_of(member.key) != key || !same_value(member.value, value)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const checked_heap::Totals before = checked_heap::totals();
  {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Reference reference = read_reference(text);
    const boundary::GateOutcome outcome = boundary::run_hyperparameter_gate(data, size);
    if (outcome.accepted != reference.accepted)
      checked_heap::fail(outcome.accepted ? "gate accepted a text the reference rejects"
                                          : "gate rejected a text the reference accepts");
    if (outcome.accepted && !same_object(outcome.map, reference.value))
      checked_heap::fail("gate's map differs from the reference reading");
    if (!outcome.accepted) {
      if (outcome.rejection.message.size() == 0) checked_heap::fail("rejection without a message");
      if (outcome.rejection.line < 1 || outcome.rejection.column < 1)
        checked_heap::fail("rejection position does not count from 1");
      if (outcome.rejection.line > size + 1 || outcome.rejection.column > size + 1)
        checked_heap::fail("rejection position lies beyond the text");
    }
  }
  const checked_heap::Totals after = checked_heap::totals();
  if (after.live_blocks != before.live_blocks || after.live_bytes != before.live_bytes)
    checked_heap::fail("gate kept memory after its outcome was released");
  return 0;
}
