// The gate against nlohmann::json as the oracle. Every text below is put as
// the value of the key "k" in an object; the gate and the oracle must agree
// on whether the whole is JSON and, when it is, on every value in it.
//
// Where the gate is deliberately stricter than the oracle:
// - nesting deeper than 127 levels (the oracle has no limit);
// - a byte-order mark before the top-level value (the oracle skips it);
// - any top-level value other than an object (the oracle takes every value);
// - a NUL byte after the object (the oracle ends the text at a NUL between
//   tokens); a NUL anywhere else is rejected by both.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/hyperparameter_gate.h"
#include "tests/gate/gate_texts.h"
#include "tests/gate/json_oracle.h"

namespace {

using gate_test::gate;

using boundary::GateOutcome;

// Empty when the gate and the oracle agree on `text`.
std::string disagreement(const std::string& text) {
  const GateOutcome ours = gate(text);
  const nlohmann::json theirs = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  const bool oracle_accepts = !theirs.is_discarded() && theirs.is_object();
  if (ours.accepted != oracle_accepts) {
    return std::string(ours.accepted ? "only the gate accepts" : "only the oracle accepts") +
           " (gate: " + std::string(ours.rejection.message.data(), ours.rejection.message.size()) + ")";
  }
  return ours.accepted ? gate_test::json_difference(ours.map, theirs) : std::string();
}

const char* const json_texts[] = {
    // Values of every kind.
    "null",
    "true",
    "false",
    "0",
    "-0",
    "7",
    "-7",
    "0.5",
    "-0.0",
    "1E3",
    "1e+3",
    "1e-3",
    "123.456e-7",
    "18446744073709551615",
    "18446744073709551616",
    "-9223372036854775808",
    "-9223372036854775809",
    "99999999999999999999999999999",
    "1.7976931348623157e308",
    "1.7976931348623159e308",
    "2.2250738585072011e-308",
    "4.9e-324",
    "2.4e-324",
    "1e-400",
    "0.1",
    "0.30000000000000004",
    "9007199254740993",
    "-9007199254740993.0",
    "123456789012345678901234567890e-20",
    R"("")",
    R"("abc")",
    R"("\"\\\/\b\f\n\r\t")",
    R"("\u0000")",
    R"("\u00E9\u20ac")",
    R"("\uD834\uDD1E")",
    R"("\uDBFF\uDFFF")",
    "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
    "\"\xF4\x8F\xBF\xBF\"",
    "\"\x7F\"",
    "[]",
    "[1,2,3]",
    "[[],[[]],{}]",
    R"({"a":{"b":{"c":[null]}}})",
    R"({"":0})",
    R"({"x":1,"x":2})",
    R"({"b":1,"a":2,"c":{"z":0,"y":1}})",
    R"({"\u0000":1,"\u0001":2})",
    R"({"\u00e9":1,"z":2,"Z":3})",
    " [ 1 , 2 ] ",
    "\t\r\n0\n",
    // Not JSON.
    "",
    " ",
    "nul",
    "tRue",
    "NaN",
    "Infinity",
    "-Infinity",
    "+1",
    "01",
    "-01",
    "1.",
    ".1",
    "1e",
    "1e+",
    "0x1F",
    "1_000",
    "--1",
    "1.0.0",
    "1e400",
    "-1e400",
    R"(")",
    R"("abc)",
    R"("\a")",
    R"("\u12")",
    R"("\u12x4")",
    R"("\uD800")",
    R"("\uDC00")",
    R"("\uD800\u0041")",
    R"("\uD800\uD800")",
    "\"\t\"",
    "\"\x01\"",
    "\"\x80\"",
    "\"\xC0\xAF\"",
    "\"\xE0\x9F\xBF\"",
    "\"\xED\xBF\xBF\"",
    "\"\xF4\x90\x80\x80\"",
    "\"\xF8\x88\x80\x80\x80\"",
    "\"\xE2\x82\"",
    "[",
    "]",
    "[1,]",
    "[,1]",
    "[1 2]",
    "{",
    "{,}",
    R"({"a"})",
    R"({"a":})",
    R"({"a":1,})",
    R"({a:1})",
    R"({'a':1})",
    R"({"a" 1})",
    "{1:1}",
    "[1]]",
    "//c\n1",
    "/*c*/1",
    "\f1",
    "\v1",
    "\xEF\xBB\xBF"
    "1",
    "1 2",
    "\xC2\xA0"
    "1",
};

TEST(GateDifferential, WrappedTextsAgreeWithTheOracle) {
  for (const char* value : json_texts) {
    const std::string text = std::string("{\"k\":") + value + "}";
    EXPECT_EQ(disagreement(text), "") << "text: " << text;
    // A single-line value that is not JSON is blamed on a byte of its own
    // (or on the end of the text when it swallows the closing brace), not
    // on the wrapper.
    const GateOutcome outcome = gate(text);
    if (!outcome.accepted && std::string_view(value).find('\n') == std::string_view::npos) {
      EXPECT_EQ(outcome.rejection.line, 1u) << text;
      EXPECT_GE(outcome.rejection.column, 6u) << text;
      EXPECT_LE(outcome.rejection.column, text.size() + 1) << text;
    }
  }
  // Texts holding a NUL byte, which a C string cannot carry.
  for (const std::string& text :
       {std::string("{\"k\":\0}", 7), std::string("{\"k\":1\0}", 8), std::string("{\"k\":\"\0\"}", 9)}) {
    EXPECT_EQ(disagreement(text), "") << "text of " << text.size() << " bytes";
  }
}

TEST(GateDifferential, DeliberatelyStricterThanTheOracle) {
  const std::string deep = "{\"k\":" + std::string(127, '[') + std::string(127, ']') + "}";
  const std::string marked = "\xEF\xBB\xBF{}";
  for (const std::string& text :
       {deep, marked, std::string("[1]"), std::string("\"x\""), std::string("{\"k\":1}\0", 8)}) {
    EXPECT_FALSE(gate(text).accepted) << text.substr(0, 16);
    EXPECT_FALSE(nlohmann::json::parse(text, nullptr, false).is_discarded()) << text.substr(0, 16);
  }
}

// Random documents, printed with random whitespace and then, half of the
// time, damaged at one byte: the gate and the oracle must still agree.
// NUL bytes are left to the listed cases above.
class RandomDocuments {
 public:
  explicit RandomDocuments(uint64_t seed) : random_(seed) {}

  std::string next() {
    std::string text = "{";
    const int members = pick(4);
    for (int i = 0; i < members; ++i) {
      if (i != 0) text += ',';
      space(text);
      string(text);
      space(text);
      text += ':';
      space(text);
      value(text, 1);
      space(text);
    }
    text += '}';
    if (pick(2) == 0) damage(text);
    return text;
  }

 private:
  int pick(int below) { return static_cast<int>(random_() % static_cast<uint64_t>(below)); }

  void space(std::string& text) {
    static const char* const spaces[] = {"", "", " ", "\n", "\t", "\r\n "};
    text += spaces[pick(6)];
  }

  void string(std::string& text) {
    static const char* const pieces[] = {
        "a", "b", "Z", "\\n", "\\\"", "\\u00e9", "\\uD83D\\uDE00", "\xC3\xA9", "\xE2\x82\xAC", "\\u0000", "\\/", "ab"};
    text += '"';
    const int count = pick(4);
    for (int i = 0; i < count; ++i) text += pieces[pick(12)];
    text += '"';
  }

  void value(std::string& text, int depth) {
    static const char* const scalars[] = {"null",
                                          "true",
                                          "false",
                                          "0",
                                          "-0",
                                          "12",
                                          "-12",
                                          "1.5",
                                          "-2e-3",
                                          "18446744073709551615",
                                          "18446744073709551616",
                                          "-9223372036854775808",
                                          "-9223372036854775809",
                                          "1e308",
                                          "5e-324"};
    const int kind = depth >= 6 ? pick(2) : pick(4);
    if (kind == 0) {
      text += scalars[pick(15)];
    } else if (kind == 1) {
      string(text);
    } else {
      const bool object = kind == 3;
      text += object ? '{' : '[';
      const int count = pick(4);
      for (int i = 0; i < count; ++i) {
        if (i != 0) text += ',';
        space(text);
        if (object) {
          string(text);
          text += ':';
        }
        value(text, depth + 1);
        space(text);
      }
      text += object ? '}' : ']';
    }
  }

  void damage(std::string& text) {
    static const char bytes[] = {'{', '}', '[', ']', ',',  ':',    '"',    '\\',   '0',    '-', '.',
                                 'e', 'u', 'x', ' ', '\f', '\x80', '\xC3', '\xED', '\xFF', 'n', 't'};
    const std::size_t at = static_cast<std::size_t>(random_() % (text.size() + 1));
    const char byte = bytes[pick(sizeof bytes)];
    switch (pick(3)) {
      case 0: text.insert(at, 1, byte); break;
      case 1:
        if (at < text.size()) text.erase(at, 1);
        break;
      default:
        if (at < text.size()) text[at] = byte;
        break;
    }
  }

  std::mt19937_64 random_;
};

TEST(GateDifferential, RandomDocumentsAgreeWithTheOracle) {
  RandomDocuments documents(20261220);
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string text = documents.next();
    const std::string difference = disagreement(text);
    ASSERT_EQ(difference, "") << "text: "
                              << nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    accepted += gate(text).accepted ? 1 : 0;
  }
  // Both outcomes are exercised in earnest.
  EXPECT_GT(accepted, 5000);
  EXPECT_LT(accepted, 18000);
}

}  // namespace
