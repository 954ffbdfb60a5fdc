// Decimal literals to doubles, correctly rounded (to nearest, ties to even)
// whatever the number of digits, without the locale and without the C
// library, so that every step is the module's own (and metered) code.
#pragma once

#include <cstdint>

namespace boundary {

// The digits of a decimal literal as the JSON grammar splits it: integer
// digits, fraction digits (either may be empty, not both) and a decimal
// exponent, which the caller may saturate far beyond any double's range.
struct DecimalLiteral {
  const uint8_t* integer_digits;
  uint64_t integer_count;
  const uint8_t* fraction_digits;
  uint64_t fraction_count;
  int64_t exponent;
  bool negative;
};

// The double nearest to the literal. A literal too small for the smallest
// subnormal rounds to zero of its sign; one whose rounded magnitude exceeds
// the largest finite double gives false.
bool decimal_to_double(const DecimalLiteral& literal, double& value);

}  // namespace boundary
