// Texts the gate accepts, and the map each one becomes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "boundary/hyperparameter_gate.h"
#include "tests/gate/gate_texts.h"
#include "tests/gate/json_render.h"

namespace {

using gate_test::gate;
using gate_test::repeated;

using boundary::GateOutcome;

struct AcceptedCase {
  const char* name;
  std::string text;
  // Numbers carry their stored kind as a prefix: u for unsigned, i for signed, f for double. Bytes
  // outside printable ASCII are written as \xNN, so a wrong kind or a wrongly decoded escape shows
  // up in a plain string comparison.
  std::string map;  // rendered by json_render.h
};

// The number rows pin the borders between kinds. Integer literals without a minus stay unsigned up
// to 18446744073709551615, those with one are signed down to -9223372036854775808, and one step
// beyond either border gives a double. A fraction or exponent also gives a double, so 1e2 becomes
// f100, while -0 stays the signed integer i0. The last row sits on the depth limit: the top
// object, 125 arrays and the inner empty object make 127 levels.
const AcceptedCase accepted_cases[] = {
    {"empty object", "{}", "{}"},
    {"four whitespace bytes around", " \t\r\n{ \t\r\n} \t\r\n", "{}"},
    {"keys in byte order", R"({"b":1,"a":2,"B":3})", R"({"B":u3,"a":u2,"b":u1})"},
    {"key prefix before longer key", R"({"ab":1,"a":2,"":3})", R"({"":u3,"a":u2,"ab":u1})"},
    {"non-ASCII key after ASCII", "{\"\xC3\xA9\":1,\"z\":2}", R"({"z":u2,"\xC3\xA9":u1})"},
    {"last duplicate wins", R"({"a":1,"b":2,"a":3})", R"({"a":u3,"b":u2})"},
    {"duplicate of another kind", R"({"a":[1,{"x":2}],"a":"s"})", R"({"a":"s"})"},
    {"duplicates inside a nested object", R"({"o":{"k":1,"k":2,"j":0}})", R"({"o":{"j":u0,"k":u2}})"},
    {"zero", R"({"n":0})", R"({"n":u0})"},
    {"unsigned 64-bit maximum", R"({"n":18446744073709551615})", R"({"n":u18446744073709551615})"},
    {"one above unsigned maximum is a double", R"({"n":18446744073709551616})", R"({"n":f1.8446744073709552e+19})"},
    {"signed 64-bit minimum", R"({"n":-9223372036854775808})", R"({"n":i-9223372036854775808})"},
    {"one below signed minimum is a double", R"({"n":-9223372036854775809})", R"({"n":f-9.2233720368547758e+18})"},
    {"negative zero integer", R"({"n":-0})", R"({"n":i0})"},
    {"negative zero double", R"({"n":-0.0})", R"({"n":f-0})"},
    {"fraction", R"({"n":1.5})", R"({"n":f1.5})"},
    {"exponent makes a double", R"({"n":1e2,"m":1E+2,"k":25e-1})", R"({"k":f2.5,"m":f100,"n":f100})"},
    {"largest double", R"({"n":1.7976931348623157e308})", R"({"n":f1.7976931348623157e+308})"},
    {"smallest subnormal", R"({"n":4.9e-324})", R"({"n":f4.9406564584124654e-324})"},
    {"too small rounds to zero", R"({"n":1e-400,"m":-1e-400})", R"({"m":f-0,"n":f0})"},
    {"huge exponent of zero", R"({"n":0e999999999999999999999})", R"({"n":f0})"},
    {"literals", R"({"t":true,"f":false,"z":null})", R"({"f":false,"t":true,"z":null})"},
    {"nested arrays keep text order", R"({"a":[3,[],[{}],"x",-1]})", R"({"a":[u3,[],[{}],"x",i-1]})"},
    {"simple escapes", R"({"s":"\"\\\/\b\f\n\r\t"})", R"({"s":"\"\\/\x08\x0C\x0A\x0D\x09"})"},
    {"unicode escapes", R"({"s":"\u0041\u00e9\u20AC"})", R"({"s":"A\xC3\xA9\xE2\x82\xAC"})"},
    {"surrogate pair", R"({"s":"\uD83D\uDE00"})", R"({"s":"\xF0\x9F\x98\x80"})"},
    {"escaped NUL in a key", R"({"a\u0000b":1})", R"({"a\x00b":u1})"},
    {"raw multi-byte UTF-8", "{\"s\":\"\xC2\x80\xE0\xA0\x80\xED\x9F\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"}",
     R"({"s":"\xC2\x80\xE0\xA0\x80\xED\x9F\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"})"},
    {"escaped and raw runs mixed", R"({"s":"ab\ncd\tef"})", R"({"s":"ab\x0Acd\x09ef"})"},
    {"127 levels counting the top object", "{\"a\":" + repeated("[", 125) + "{}" + repeated("]", 125) + "}",
     "{\"a\":" + repeated("[", 125) + "{}" + repeated("]", 125) + "}"},
};

// It must stay in the namespace of AcceptedCase, or GoogleTest's lookup would miss it.
void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.name; }

class GateAccepts : public testing::TestWithParam<AcceptedCase> {};

TEST_P(GateAccepts, BuildsTheMap) {
  const AcceptedCase& c = GetParam();
  GateOutcome outcome = gate(c.text);
  // A rejection ends the test here, with the gate's own message in the report, before the map is
  // looked at.
  ASSERT_TRUE(outcome.accepted) << std::string_view(outcome.rejection.message.data(), outcome.rejection.message.size());
  // Comparing the rendered text checks key order, value kinds and values in one step.
  EXPECT_EQ(gate_test::rendered(outcome.map), c.map);
  // Capacity rather than size is checked: an accepted text must not leave even an empty message
  // buffer allocated.
  EXPECT_EQ(outcome.rejection.message.capacity(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, GateAccepts, testing::ValuesIn(accepted_cases),
                         [](const testing::TestParamInfo<AcceptedCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in these names
                           // and wants them unique within the suite. Two case names that differ
                           // only in punctuation would therefore clash after the replacement.
                           std::string name;
                           // The cast in the loop matters because std::isalnum is undefined for a
                           // negative char.
                           for (const char c : std::string_view(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(GateMap, FindsEveryKeyAndNoOther) {
  GateOutcome outcome = gate(R"({"b":1,"a":"x","c":[true]})");
  ASSERT_TRUE(outcome.accepted);
  // This has to be an ASSERT, since the next line dereferences the result.
  ASSERT_NE(outcome.map.find("a"), nullptr);
  EXPECT_EQ(outcome.map.find("a")->as_string(), "x");
  EXPECT_EQ(outcome.map.find("b")->as_unsigned_integer(), 1u);
  EXPECT_TRUE(outcome.map.find("c")->as_array()[0].as_boolean());
  // An absent key gives a null pointer, and so does the empty key when the text has none.
  EXPECT_EQ(outcome.map.find("d"), nullptr);
  EXPECT_EQ(outcome.map.find(""), nullptr);
}

// The literal 1 is stored as unsigned, so asking for a signed integer throws even though the value
// would fit. Readers must ask for the exact kind.
TEST(GateMap, ReadingAnotherKindIsAFatalError) {
  GateOutcome outcome = gate(R"({"n":1})");
  ASSERT_TRUE(outcome.accepted);
  try {
    (void)outcome.map.find("n")->as_signed_integer();
    FAIL() << "no fatal error";
  } catch (const support::FatalError& error) {
    EXPECT_EQ(error.message(), "JSON value of another kind");
  }
}

// Large inputs of every shape must be read without exhausting the stack or
// running for long: nesting is bounded by the depth count, the rest is
// linear.
TEST(GateConformance, LargeTextsAreReadWhole) {
  // The repeated character takes three bytes in UTF-8, so 300000 of them give the 900000 expected
  // below; sizes count bytes, not characters.
  const std::string long_string = "{\"s\":\"" + repeated("\xE2\x82\xAC", 300000) + "\"}";
  GateOutcome strings = gate(long_string);
  ASSERT_TRUE(strings.accepted);
  EXPECT_EQ(strings.map.find("s")->as_string().size(), 900000u);

  // Each six-byte escape decodes to two bytes of UTF-8, hence 400000 from 200000 escapes.
  const std::string long_escaped = "{\"s\":\"" + repeated("\\u00e9", 200000) + "\"}";
  GateOutcome escaped = gate(long_escaped);
  ASSERT_TRUE(escaped.accepted);
  EXPECT_EQ(escaped.map.find("s")->as_string().size(), 400000u);

  // 100000 digits after "0." is a literal of ordinary magnitude.
  GateOutcome digits = gate("{\"n\":0." + repeated("3", 100000) + "}");
  ASSERT_TRUE(digits.accepted);
  EXPECT_EQ(digits.map.find("n")->as_floating(), 0.3333333333333333);

  std::string many_keys = "{";
  // The keys arrive in descending number order, so the gate cannot rely on sorted input. The
  // closing k0 repeats an earlier key, which must replace its value with -1 and leave the count at
  // 100000.
  for (int i = 99999; i >= 0; --i) many_keys += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  many_keys += "\"k0\":-1}";
  GateOutcome keys = gate(many_keys);
  ASSERT_TRUE(keys.accepted);
  EXPECT_EQ(keys.map.size(), 100000u);
  EXPECT_EQ(keys.map.find("k0")->as_signed_integer(), -1);
  EXPECT_EQ(keys.map.find("k99999")->as_unsigned_integer(), 99999u);
  // Strictly rising neighbours prove both the order and the absence of duplicates. The order is by
  // bytes, so k10 comes before k2.
  for (uint64_t i = 1; i < keys.map.size(); ++i)
    ASSERT_LT(boundary::compare_key_bytes(boundary::view_of(keys.map.members[i - 1].key),
                                          boundary::view_of(keys.map.members[i].key)),
              0);
}

}  // namespace
