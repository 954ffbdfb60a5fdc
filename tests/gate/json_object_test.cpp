// The object's own operations against a plain model: std::map with the last
// assignment winning.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <string>

#include "boundary/json_value.h"

namespace {

using boundary::JsonMember;
using boundary::JsonObject;
using boundary::JsonValue;

support::Vec<char> key_of(const std::string& text) { return boundary::copy_of(text); }

// std::map walks its keys in ascending order, with char compared as an unsigned byte, so matching
// by position proves that members are sorted that way and hold no duplicates.
void expect_matches(const JsonObject& object, const std::map<std::string, uint64_t>& model) {
  // Guards the indexing below: an ASSERT that fails leaves this helper, so members is not read
  // past its end.
  ASSERT_EQ(object.size(), model.size());
  uint64_t i = 0;
  for (const auto& [key, value] : model) {
    EXPECT_EQ(boundary::view_of(object.members[i].key), key);
    EXPECT_EQ(object.members[i].value.as_unsigned_integer(), value);
    // Position already settled the value; this checks that lookup by key reaches a member too.
    ASSERT_NE(object.find(key), nullptr);
    ++i;
  }
}

struct KeysCase {
  const char* name;
  int count;
  int key_range;  // keys are drawn below this; small ranges give many duplicates
};

const KeysCase keys_cases[] = {
    {"empty", 0, 1},
    {"single", 1, 1},
    {"all duplicates", 50, 1},
    {"many duplicates", 500, 20},
    {"few duplicates", 2000, 100000},
    {"binary keys", 300, 256},
};

void PrintTo(const KeysCase& c, std::ostream* out) { *out << c.name; }

class ObjectBuilding : public testing::TestWithParam<KeysCase> {};

TEST_P(ObjectBuilding, SortsAndKeepsTheLastOfEachKey) {
  const KeysCase& c = GetParam();
  // Seeded from the row's own numbers, so each row draws the same keys on every run: 500 and 20
  // give seed 15520.
  std::mt19937_64 random(static_cast<uint64_t>(c.count) * 31 + static_cast<uint64_t>(c.key_range));
  std::map<std::string, uint64_t> model;
  support::Vec<JsonMember> in_text_order;
  JsonObject inserted;
  for (int i = 0; i < c.count; ++i) {
    // A range of 256 turns the draw into one byte, written once or twice by the parity of i, so
    // one key can be a prefix of another.
    const uint64_t drawn = random() % static_cast<uint64_t>(c.key_range);
    // Binary keys exercise bytes above 0x7F and NUL in byte order.
    const std::string key =
        c.key_range == 256 ? std::string(1 + i % 2, static_cast<char>(drawn)) : "k" + std::to_string(drawn);
    // The index serves as the value, which shows who won: with 50 draws from a range of 1 every
    // key is k0 and 49 must remain.
    model[key] = static_cast<uint64_t>(i);
    in_text_order.push(JsonMember{key_of(key), JsonValue::unsigned_integer(static_cast<uint64_t>(i))});
    inserted.insert_or_replace(key_of(key), JsonValue::unsigned_integer(static_cast<uint64_t>(i)));
  }
  expect_matches(JsonObject::from_text_order(std::move(in_text_order)), model);
  expect_matches(inserted, model);
}

INSTANTIATE_TEST_SUITE_P(Table, ObjectBuilding, testing::ValuesIn(keys_cases),
                         [](const testing::TestParamInfo<KeysCase>& info) {
                           std::string name;
                           for (const char c : std::string(info.param.name)) name += c == ' ' ? '_' : c;
                           return name;
                         });

TEST(JsonValueMoves, LeaveTheSourceNullAndOwningNothing) {
  support::Vec<JsonValue> items;
  items.push(JsonValue::string(boundary::copy_of("text")));
  JsonValue array = JsonValue::array(std::move(items));
  JsonValue moved = std::move(array);
  EXPECT_EQ(array.kind(), boundary::JsonKind::null);  // NOLINT(bugprone-use-after-move)
  ASSERT_EQ(moved.kind(), boundary::JsonKind::array);
  EXPECT_EQ(moved.as_array()[0].as_string(), "text");
  // Assigning over a value that holds an array replaces kind and content together.
  moved = JsonValue::boolean(true);
  EXPECT_TRUE(moved.as_boolean());
}

}  // namespace
