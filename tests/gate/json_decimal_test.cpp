// Decimal literals to doubles: golden values at the edges of the double
// format, then the conversion against std::from_chars of the C++ library
// (correctly rounded, the oracle here) on many random and hard literals,
// bit for bit. Hard literals are the exact decimal expansions of points
// halfway between neighbouring doubles, and the same a hair above or below.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "boundary/json_decimal.h"

namespace {

// Splits a literal of the JSON number grammar and converts it; false when
// the conversion reports an overflow.
bool convert(std::string_view text, double& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::size_t i = 0;
  const bool negative = text[0] == '-';
  if (negative) ++i;
  const std::size_t integer_start = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  const std::size_t integer_end = i;
  std::size_t fraction_start = i;
  std::size_t fraction_end = i;
  if (i < text.size() && text[i] == '.') {
    fraction_start = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    fraction_end = i;
  }
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (text[i] == '+' || text[i] == '-') exponent_negative = text[i++] == '-';
    for (; i < text.size(); ++i)
      if (exponent < (int64_t{1} << 50)) exponent = exponent * 10 + (text[i] - '0');
    if (exponent_negative) exponent = -exponent;
  }
  const boundary::DecimalLiteral literal{bytes + integer_start,
                                         integer_end - integer_start,
                                         bytes + fraction_start,
                                         fraction_end - fraction_start,
                                         exponent,
                                         negative};
  return boundary::decimal_to_double(literal, value);
}

uint64_t bits_of(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

struct GoldenCase {
  const char* name;
  const char* literal;
  uint64_t bits;  // meaningless when the literal overflows
  bool overflows;
};

void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

const GoldenCase golden_cases[] = {
    {"zero", "0.0", 0, false},
    {"negative zero", "-0e5", 0x8000000000000000, false},
    {"one", "1.0", 0x3FF0000000000000, false},
    {"one tenth", "0.1", 0x3FB999999999999A, false},
    {"2^53 + 1 ties to even below", "9007199254740993.0", 0x4340000000000000, false},
    {"2^53 + 3 ties to even above", "9007199254740995.0", 0x4340000000000002, false},
    {"just above the 2^53 + 1 tie", "9007199254740993.0000000000000000000000001", 0x4340000000000001, false},
    {"largest subnormal", "2.2250738585072009e-308", 0x000FFFFFFFFFFFFF, false},
    {"smallest normal", "2.2250738585072014e-308", 0x0010000000000000, false},
    {"smallest subnormal", "4.9406564584124654e-324", 0x0000000000000001, false},
    {"just above half the smallest subnormal", "2.4703282292062328e-324", 0x0000000000000001, false},
    {"just below half the smallest subnormal", "2.4703282292062327e-324", 0, false},
    {"far below the smallest subnormal", "1e-400", 0, false},
    {"largest finite", "1.7976931348623157e308", 0x7FEFFFFFFFFFFFFF, false},
    {"rounds down to the largest finite", "1.7976931348623158e308", 0x7FEFFFFFFFFFFFFF, false},
    {"rounds up beyond the largest finite", "1.7976931348623159e308", 0, true},
    {"far beyond the largest finite", "1e400", 0, true},
    {"many leading zeros", "0.000000000000000000000000000000000000001", 0x37D5C72FB1552D83, false},
    {"huge exponent of a tiny fraction", "0.00001e5", 0x3FF0000000000000, false},
};

class DecimalGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(DecimalGolden, GivesTheExactBits) {
  const GoldenCase& c = GetParam();
  double value = 0;
  const bool converted = convert(c.literal, value);
  EXPECT_EQ(converted, !c.overflows);
  if (converted) EXPECT_EQ(bits_of(value), c.bits) << std::hexfloat << value;
}

INSTANTIATE_TEST_SUITE_P(Table, DecimalGolden, testing::ValuesIn(golden_cases),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                           std::string name;
                           for (const char c : std::string_view(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Empty when decimal_to_double and from_chars agree on `text`.
std::string disagreement(const std::string& text) {
  double ours = 0;
  const bool converted = convert(text, ours);
  double theirs = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), theirs);
  // from_chars reports underflow and overflow alike as out of range; the
  // conversion rounds underflow to zero.
  const bool out_of_range = parsed.ec == std::errc::result_out_of_range;
  if (out_of_range && converted && ours == 0) return {};
  if (out_of_range != !converted) return "overflow verdicts differ";
  if (converted && bits_of(ours) != bits_of(theirs)) return "bits differ";
  return {};
}

// Half of the literals are short with small exponents, the shape of the
// exact short path; the rest are long or far out.
TEST(DecimalAgainstFromChars, RandomLiterals) {
  std::mt19937_64 random(1220);
  for (int round = 0; round < 30000; ++round) {
    const bool short_literal = round % 2 == 0;
    const uint64_t digit_range = short_literal ? 10 : 25;
    std::string text = random() % 2 ? "-" : "";
    const int integer_digits = static_cast<int>(random() % digit_range);
    const int fraction_digits =
        integer_digits == 0 ? 1 + static_cast<int>(random() % digit_range) : static_cast<int>(random() % digit_range);
    for (int i = 0; i < integer_digits; ++i) text += static_cast<char>('0' + random() % 10);
    if (integer_digits == 0) text += '0';
    if (fraction_digits > 0) {
      text += '.';
      for (int i = 0; i < fraction_digits; ++i) text += static_cast<char>('0' + random() % 10);
    }
    text += 'e';
    text +=
        std::to_string(short_literal ? static_cast<int>(random() % 61) - 30 : static_cast<int>(random() % 700) - 350);
    ASSERT_EQ(disagreement(text), "") << text;
  }
}

// The exact decimal expansion of the point halfway between a random double
// and its upper neighbour, from the wider long double, printed exactly by
// the C library; then with a trailing 1 (just above) and with the last digit
// lowered (just below). Long literals also cross the 800-digit buffer.
TEST(DecimalAgainstFromChars, HalfwayPoints) {
  static_assert(std::numeric_limits<long double>::digits >= 54);
  std::mt19937_64 random(2026);
  char buffer[1200];
  for (int round = 0; round < 3000; ++round) {
    uint64_t bits = random() & 0x7FEFFFFFFFFFFFFF;
    if (round % 3 == 0) bits &= 0x000FFFFFFFFFFFFF;  // subnormal
    double low;
    std::memcpy(&low, &bits, sizeof low);
    const double high = std::nextafter(low, INFINITY);
    const long double middle = (static_cast<long double>(low) + static_cast<long double>(high)) / 2;
    std::snprintf(buffer, sizeof buffer, "%.1100Le", middle);
    std::string exact(buffer);
    // Drop the trailing zeros of the fixed precision.
    const std::size_t e = exact.find('e');
    std::string mantissa = exact.substr(0, e);
    const std::string exponent = exact.substr(e);
    while (mantissa.back() == '0') mantissa.pop_back();
    ASSERT_EQ(disagreement(mantissa + exponent), "") << mantissa + exponent;
    ASSERT_EQ(disagreement(mantissa + "000000001" + exponent), "") << "above " << mantissa + exponent;
    std::string below = mantissa;
    below.back() = static_cast<char>(below.back() - 1);
    below += "999999999";
    ASSERT_EQ(disagreement(below + exponent), "") << "below " << below + exponent;
  }
}

}  // namespace
