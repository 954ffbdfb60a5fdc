// The reader's event stream: what a handler is told, in order, and that a
// handler answering "stop" hears nothing more.
#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <string_view>
#include <vector>

#include "boundary/json_reader.h"

namespace {

using boundary::JsonError;
using boundary::JsonScanner;

// Records every event; answers "stop" at event number `stop_at` (counted
// from 1; 0 never stops).
struct RecordingHandler {
  std::vector<std::string> events;
  std::size_t stop_at = 0;

  // The event is stored before the count is compared, so the one answered with stop is still in
  // the list; the size is at least 1 here, which is why 0 matches nothing.
  bool record(std::string event) {
    events.push_back(std::move(event));
    return events.size() != stop_at;
  }
  bool on_null() { return record("null"); }
  bool on_boolean(bool value) { return record(value ? "true" : "false"); }
  bool on_unsigned_integer(uint64_t value) { return record("u" + std::to_string(value)); }
  bool on_signed_integer(int64_t value) { return record("i" + std::to_string(value)); }
  // std::to_string prints six decimals, hence f0.500000 for 0.5 in the expected list.
  bool on_floating(double value) { return record("f" + std::to_string(value)); }
  bool on_string(std::string_view text) { return record("s:" + std::string(text)); }
  bool on_key(std::string_view key) { return record("k:" + std::string(key)); }
  bool on_array_begin() { return record("["); }
  bool on_array_end() { return record("]"); }
  bool on_object_begin() { return record("{"); }
  bool on_object_end() { return record("}"); }
};

// In this raw literal \t is a backslash and a t, an escape for the reader to decode; the expected
// list below holds a real tab.
const std::string_view sample = R"({"a":[1,-2,0.5,"x\ty"],"b":{"c":null,"d":true},"e":false})";
const std::vector<std::string> sample_events = {"{",      "k:a",  "[",   "u1",  "i-2",   "f0.500000",
                                                "s:x\ty", "]",    "k:b", "{",   "k:c",   "null",
                                                "k:d",    "true", "}",   "k:e", "false", "}"};

bool read(RecordingHandler& handler, JsonScanner& scanner) {
  scanner.skip_whitespace();
  return boundary::read_json_value(scanner, handler, 128);
}

TEST(JsonReaderEvents, ComeInTextOrder) {
  JsonScanner scanner(reinterpret_cast<const uint8_t*>(sample.data()), sample.size());
  RecordingHandler handler;
  ASSERT_TRUE(read(handler, scanner));
  EXPECT_EQ(handler.events, sample_events);
  EXPECT_TRUE(scanner.at_end());
}

// Tries each of the 18 positions, the closing brace included, so a stop on the very last event
// must also make the read fail.
TEST(JsonReaderEvents, StopWhenTheHandlerSaysSo) {
  for (std::size_t stop_at = 1; stop_at <= sample_events.size(); ++stop_at) {
    JsonScanner scanner(reinterpret_cast<const uint8_t*>(sample.data()), sample.size());
    RecordingHandler handler;
    handler.stop_at = stop_at;
    EXPECT_FALSE(read(handler, scanner));
    EXPECT_EQ(scanner.error(), JsonError::stopped_by_handler);
    // The expected list is the first stop_at events: for 3 these are the opening brace, k:a and
    // the opening bracket.
    EXPECT_EQ(handler.events, std::vector<std::string>(sample_events.begin(), sample_events.begin() + stop_at));
  }
}

TEST(JsonReaderEvents, AnyTopLevelValueIsReadable) {
  // Naming std::pair once gives the other rows their type, a pair of plain C strings, so the
  // length comes from strlen.
  for (const auto& [text, event] : {std::pair{"7", "u7"}, {"\"s\"", "s:s"}, {"null", "null"}}) {
    JsonScanner scanner(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    RecordingHandler handler;
    ASSERT_TRUE(read(handler, scanner)) << text;
    EXPECT_EQ(handler.events, std::vector<std::string>{event});
  }
}

}  // namespace
