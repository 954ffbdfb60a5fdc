// Texts the gate rejects, with the message and the position it reports.
// Positions: line = 1 + line feeds before the offending byte, column = 1 +
// bytes since the last of them; at the end of the text, the position just
// past the last byte.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "boundary/hyperparameter_gate.h"
#include "tests/gate/gate_texts.h"

namespace {

using gate_test::gate;
using gate_test::repeated;

using boundary::GateOutcome;

// `levels` nested objects, the top one included.
std::string nested_objects(int levels) { return repeated("{\"a\":", levels - 1) + "{}" + repeated("}", levels - 1); }

struct RejectedCase {
  const char* name;
  // Texts that hold a NUL byte are built with an explicit length, because construction from a
  // plain literal would stop at the NUL.
  std::string text;
  // Compared in full, so a change to the gate's wording has to be made here as well. For a
  // complete value at top level the message quotes the source spelling, as in 1.5e3, while a
  // malformed one such as nul is described by its first character only.
  std::string message;
  uint64_t line;
  uint64_t column;
};

// Which byte is blamed depends on the error. A number out of range is reported at its first byte,
// but a malformed one at the byte where a digit was needed or not allowed: 01 starting at column 6
// fails at column 7. A bad escape letter or hex digit is blamed itself, an unpaired surrogate at
// the backslash of its escape. A trailing comma is reported at the closing bracket after it. In
// the depth rows each object opener is 5 bytes, so the 128th brace stands at 1 + 5 * 127 = 636.
// The arrays start at column 6 on level 2, which puts level 128 at column 132.
const RejectedCase rejected_cases[] = {
    // Before the object.
    {"empty text", "", "EOF while parsing a value", 1, 1},
    {"whitespace only", " \t\r", "EOF while parsing a value", 1, 4},
    {"whitespace only across lines", " \n\t\r", "EOF while parsing a value", 2, 3},
    {"form feed before object", "\f{}", "invalid type: byte 0x0C, expected a map", 1, 1},
    {"vertical tab before object", "\v{}", "invalid type: byte 0x0B, expected a map", 1, 1},
    {"byte-order mark", "\xEF\xBB\xBF{}", "invalid type: byte-order mark, expected a map", 1, 1},
    {"NUL byte before object", std::string("\0{}", 3), "invalid type: byte 0x00, expected a map", 1, 1},
    {"array at top level", "[1]", "invalid type: sequence, expected a map", 1, 1},
    {"string at top level", " \"x\"", "invalid type: string \"x\", expected a map", 1, 2},
    {"string quoted with escapes", R"("a\"b\n")", R"(invalid type: string "a\"b\u000A", expected a map)", 1, 1},
    {"unsigned integer at top level", "\n42", "invalid type: integer 42, expected a map", 2, 1},
    {"negative integer at top level", "-7", "invalid type: integer -7, expected a map", 1, 1},
    {"double at top level", "1.5e3", "invalid type: floating point 1.5e3, expected a map", 1, 1},
    {"too large a number at top level", "1e400", "invalid type: number 1e400, expected a map", 1, 1},
    {"true at top level", "true", "invalid type: boolean true, expected a map", 1, 1},
    {"false at top level", "false", "invalid type: boolean false, expected a map", 1, 1},
    {"null at top level", "null", "invalid type: null, expected a map", 1, 1},
    {"malformed literal at top level", "nul", "invalid type: character 'n', expected a map", 1, 1},
    {"unterminated string at top level", "\"ab", "invalid type: character '\"', expected a map", 1, 1},
    {"closing brace first", "}", "invalid type: character '}', expected a map", 1, 1},
    {"non-ASCII byte first", "\xC3\xA9", "invalid type: byte 0xC3, expected a map", 1, 1},
    // After the object.
    {"second object", "{}{}", "trailing characters", 1, 3},
    {"byte after whitespace", "{} x", "trailing characters", 1, 4},
    {"NUL byte after object", std::string("{}\0", 3), "trailing characters", 1, 3},
    {"form feed after object", "{}\f", "trailing characters", 1, 3},
    // Syntax inside the object.
    {"unclosed object", "{", "EOF while parsing an object", 1, 2},
    {"unclosed after member", "{\"a\":1", "EOF while parsing an object", 1, 7},
    {"missing value at end", "{\"a\":", "EOF while parsing a value", 1, 6},
    {"unclosed array", "{\"a\":[1", "EOF while parsing an array", 1, 8},
    {"unterminated string", "{\"a\":\"abc", "EOF while parsing a string", 1, 10},
    {"key not a string", "{1:2}", "key must be a string", 1, 2},
    {"NUL byte as key", std::string("{\0}", 3), "key must be a string", 1, 2},
    {"missing colon", "{\"a\" 1}", "expected `:`", 1, 6},
    {"missing comma between members", "{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
    {"missing comma in array", "{\"a\":[1 2]}", "expected `,` or `]`", 1, 9},
    {"trailing comma in object", "{\"a\":1,}", "trailing comma", 1, 8},
    {"trailing comma in array", "{\"a\":[1,]}", "trailing comma", 1, 9},
    {"missing value", "{\"a\":}", "expected value", 1, 6},
    {"single-quoted string", "{\"a\":'x'}", "expected value", 1, 6},
    {"comment", "{/*c*/}", "key must be a string", 1, 2},
    {"position on a later line", "{\n  \"a\": x\n}", "expected value", 2, 8},
    {"carriage return counts as a column", "{\r\n\r\"a\":?}", "expected value", 2, 6},
    {"truncated literal", "{\"a\":tru}", "invalid literal", 1, 9},
    {"capitalised literal", "{\"a\":True}", "expected value", 1, 6},
    // Numbers.
    {"leading zero", "{\"a\":01}", "invalid number", 1, 7},
    {"point without digits", "{\"a\":1.}", "invalid number", 1, 8},
    {"point first", "{\"a\":.5}", "expected value", 1, 6},
    {"lone minus", "{\"a\":-}", "invalid number", 1, 7},
    {"plus sign", "{\"a\":+1}", "expected value", 1, 6},
    {"exponent without digits", "{\"a\":1e}", "invalid number", 1, 8},
    {"hexadecimal", "{\"a\":0x10}", "expected `,` or `}`", 1, 7},
    {"infinity", "{\"a\":Infinity}", "expected value", 1, 6},
    {"too large a double", "{\"a\":1e400}", "number out of range", 1, 6},
    {"too large a negative double", "{\"a\":[-1.8e308]}", "number out of range", 1, 7},
    {"too large an integer literal", "{\"a\":1" + repeated("0", 400) + "}", "number out of range", 1, 6},
    // Strings.
    {"unknown escape", "{\"a\":\"\\x\"}", "invalid escape", 1, 8},
    {"bad hex digit", "{\"a\":\"\\u12G4\"}", "invalid \\u escape", 1, 11},
    {"short unicode escape", "{\"a\":\"\\u12\"}", "invalid \\u escape", 1, 11},
    {"lone high surrogate", "{\"a\":\"\\uD800\"}", "unpaired surrogate in \\u escape", 1, 7},
    {"lone low surrogate", "{\"a\":\"x\\uDC00\"}", "unpaired surrogate in \\u escape", 1, 8},
    {"two high surrogates", "{\"a\":\"\\uD800\\uD800\"}", "unpaired surrogate in \\u escape", 1, 7},
    {"high surrogate then plain escape", "{\"a\":\"\\uD800\\n\"}", "unpaired surrogate in \\u escape", 1, 7},
    {"raw control byte", "{\"a\":\"\x01\"}", "control character (below 0x20) in a string", 1, 7},
    {"raw tab in a string", "{\"a\":\"\t\"}", "control character (below 0x20) in a string", 1, 7},
    {"raw NUL in a key", std::string("{\"\0\":1}", 7), "control character (below 0x20) in a string", 1, 3},
    // Invalid UTF-8, always at the first byte of the bad sequence.
    {"lone continuation byte", "{\"a\":\"\x80\"}", "invalid UTF-8 in a string", 1, 7},
    {"overlong two-byte NUL", "{\"a\":\"\xC0\x80\"}", "invalid UTF-8 in a string", 1, 7},
    {"overlong two-byte", "{\"a\":\"\xC1\xBF\"}", "invalid UTF-8 in a string", 1, 7},
    {"overlong three-byte", "{\"a\":\"\xE0\x80\xAF\"}", "invalid UTF-8 in a string", 1, 7},
    {"overlong four-byte", "{\"a\":\"\xF0\x8F\xBF\xBF\"}", "invalid UTF-8 in a string", 1, 7},
    {"encoded surrogate", "{\"a\":\"\xED\xA0\x80\"}", "invalid UTF-8 in a string", 1, 7},
    {"above U+10FFFF", "{\"a\":\"\xF4\x90\x80\x80\"}", "invalid UTF-8 in a string", 1, 7},
    {"lead byte F5", "{\"a\":\"\xF5\x80\x80\x80\"}", "invalid UTF-8 in a string", 1, 7},
    {"byte FF", "{\"a\":\"\xFF\"}", "invalid UTF-8 in a string", 1, 7},
    {"truncated before quote", "{\"a\":\"\xE2\x82\"}", "invalid UTF-8 in a string", 1, 7},
    {"truncated at end of text", "{\"a\":\"\xF0\x9F\x98", "invalid UTF-8 in a string", 1, 7},
    {"invalid UTF-8 in a key", "{\"\xC3\":1}", "invalid UTF-8 in a string", 1, 3},
    // Depth.
    {"128 levels of objects", nested_objects(128), "recursion limit exceeded", 1, 1 + 5 * 127},
    {"128 levels of arrays", "{\"a\":" + repeated("[", 127) + repeated("]", 127) + "}", "recursion limit exceeded", 1,
     6 + 126},
    {"100000 levels of arrays", "{\"a\":" + repeated("[", 100000), "recursion limit exceeded", 1, 6 + 126},
};

// Keeps failure reports short: without it GoogleTest would fall back to dumping the bytes of the
// struct, and some of these texts run to 100000 bytes.
void PrintTo(const RejectedCase& c, std::ostream* out) { *out << c.name; }

class GateRejects : public testing::TestWithParam<RejectedCase> {};

TEST_P(GateRejects, WithMessageAndPosition) {
  const RejectedCase& c = GetParam();
  GateOutcome outcome = gate(c.text);
  // An accepted text stops the test here, as its rejection fields would say nothing about the
  // case.
  ASSERT_FALSE(outcome.accepted);
  // The view takes its length from the message, so the comparison does not depend on a terminating
  // NUL.
  EXPECT_EQ(std::string_view(outcome.rejection.message.data(), outcome.rejection.message.size()), c.message);
  EXPECT_EQ(outcome.rejection.line, c.line);
  // Line and column are separate expectations, so one run reports both when a position is off.
  EXPECT_EQ(outcome.rejection.column, c.column);
  // A rejected outcome holds no part of the text's values.
  EXPECT_EQ(outcome.map.members.capacity(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, GateRejects, testing::ValuesIn(rejected_cases),
                         [](const testing::TestParamInfo<RejectedCase>& info) {
                           // The readable case name becomes the test name, with an underscore for
                           // each character GoogleTest does not allow there: "lead byte F5" turns
                           // into lead_byte_F5. New rows need names that still differ after this
                           // replacement, or registration fails.
                           std::string name;
                           // Going through unsigned char keeps the argument in the range
                           // std::isalnum accepts, whatever the sign of plain char.
                           for (const char c : std::string_view(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Both sides of the limit are tested, so a shift by one in either direction fails. In the last
// check the top object plus 126 levels under "a" reaches 127, and "b" then does the same. If
// closing a container did not give its level back, the second branch would run over the limit.
TEST(GateDepth, AcceptsExactly127Levels) {
  EXPECT_TRUE(gate(nested_objects(127)).accepted);
  EXPECT_FALSE(gate(nested_objects(128)).accepted);
  // Closing a container gives its level back: siblings may each go deep.
  EXPECT_TRUE(gate("{\"a\":" + nested_objects(126) + ",\"b\":" + nested_objects(126) + "}").accepted);
}

// Reading stops at the given length: a byte beyond it never changes the
// outcome.
TEST(GateBounds, ReadsNothingPastTheLength) {
  // The object takes the first 7 bytes; three spaces and a stray brace follow. Read whole, the
  // text would be rejected for trailing characters, so accepting it at length 7 shows that the
  // brace was not read.
  const std::string text = "{\"a\":1}   {";
  EXPECT_TRUE(boundary::run_hyperparameter_gate(reinterpret_cast<const uint8_t*>(text.data()), 7).accepted);
  // With length 6 the closing brace is still in memory but outside the text. The gate must treat
  // the object as unclosed.
  GateOutcome cut = boundary::run_hyperparameter_gate(reinterpret_cast<const uint8_t*>(text.data()), 6);
  ASSERT_FALSE(cut.accepted);
  // The end of a 6-byte text is reported just past its last byte, at column 7.
  EXPECT_EQ(cut.rejection.column, 7u);
  // A null pointer with length zero is a valid call and ends in a rejection, like the empty text
  // in the table. The gate must therefore look at the length before it reads a byte.
  EXPECT_FALSE(boundary::run_hyperparameter_gate(nullptr, 0).accepted);
}

}  // namespace
