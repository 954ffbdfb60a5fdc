// Short literals take the exact path of convert_short. All others take the
// classic "simple decimal conversion": the literal's
// leading significant digits are held as a decimal number 0.d1d2... x 10^dp,
// which is multiplied and divided by powers of two, exactly on the digits it
// holds, until it lies in [1/2, 1); the binary exponent is the sum of the
// shifts, and the mantissa is the number shifted left by 53 bits, rounded.
// The buffer keeps 800 digits, more than the longest exact decimal expansion
// of a point halfway between two doubles (767 significant digits), and a
// `truncated` flag for any non-zero digit beyond, so a tie is recognised
// exactly and a value just above a tie rounds up.
#include "boundary/json_decimal.h"

#include <cstring>
#include <initializer_list>
#include <utility>

namespace boundary {
namespace {

constexpr int max_digits = 800;
// Largest shift per step so that (digit sum) << shift stays within 64 bits.
constexpr int max_shift = 60;

struct Decimal {
  uint8_t digits[max_digits];  // values 0 to 9, most significant first
  int count = 0;               // digits in use; no trailing zeros
  int64_t point = 0;           // the value is 0.digits x 10^point
  bool truncated = false;      // non-zero digits were dropped past the buffer

  void trim() {
    while (count > 0 && digits[count - 1] == 0) --count;
    if (count == 0) point = 0;
  }

  // Multiplies by 2^k, 0 < k <= max_shift. New digits are worked out from the
  // least significant end into a spare buffer first, since their number is
  // known only at the end.
  void shift_left(int k) {
    uint8_t spare[max_digits + 20];
    int write = static_cast<int>(sizeof spare);
    uint64_t carry = 0;
    for (int read = count - 1; read >= 0; --read) {
      carry += static_cast<uint64_t>(digits[read]) << k;
      spare[--write] = static_cast<uint8_t>(carry % 10);
      carry /= 10;
    }
    while (carry > 0) {
      spare[--write] = static_cast<uint8_t>(carry % 10);
      carry /= 10;
    }
    const int produced = static_cast<int>(sizeof spare) - write;
    const int kept = produced < max_digits ? produced : max_digits;
    for (int i = kept; i < produced; ++i)
      if (spare[write + i] != 0) truncated = true;
    std::memcpy(digits, spare + write, static_cast<std::size_t>(kept));
    point += produced - count;
    count = kept;
    trim();
  }

  // Divides by 2^k, 0 < k <= max_shift.
  void shift_right(int k) {
    int read = 0;
    int write = 0;
    uint64_t remainder = 0;
    // Gather leading digits until the first quotient digit is non-zero.
    for (; (remainder >> k) == 0; ++read) {
      if (read >= count) {
        if (remainder == 0) {
          count = 0;
          point = 0;
          return;
        }
        while ((remainder >> k) == 0) {
          remainder *= 10;
          ++read;
        }
        break;
      }
      remainder = remainder * 10 + digits[read];
    }
    point -= read - 1;
    const uint64_t mask = (uint64_t{1} << k) - 1;
    for (; read < count; ++read) {
      const uint64_t digit = remainder >> k;
      remainder &= mask;
      digits[write++] = static_cast<uint8_t>(digit);
      remainder = remainder * 10 + digits[read];
    }
    while (remainder > 0) {
      const uint64_t digit = remainder >> k;
      remainder &= mask;
      if (write < max_digits) {
        digits[write++] = static_cast<uint8_t>(digit);
      } else if (digit > 0) {
        truncated = true;
      }
      remainder *= 10;
    }
    count = write;
    trim();
  }

  // Multiplies by 2^k for any k, in steps.
  void shift(int64_t k) {
    if (count == 0) return;
    for (; k > max_shift; k -= max_shift) shift_left(max_shift);
    for (; k < -max_shift; k += max_shift) shift_right(max_shift);
    if (k > 0) shift_left(static_cast<int>(k));
    if (k < 0) shift_right(static_cast<int>(-k));
  }

  // The integer part, rounded to nearest with ties to even; the caller keeps
  // it below 2^54.
  uint64_t rounded_integer() const {
    uint64_t n = 0;
    int64_t i = 0;
    for (; i < point && i < count; ++i) n = n * 10 + digits[i];
    for (; i < point; ++i) n *= 10;
    if (point >= 0 && point < count) {
      const uint8_t next = digits[point];
      bool round_up = next > 5 || (next == 5 && point + 1 < count);
      if (next == 5 && point + 1 == count) round_up = truncated || (point > 0 && digits[point - 1] % 2 == 1);
      if (round_up) ++n;
    }
    return n;
  }
};

// Binary shifts that bring 10^point down to about 1, by how far off it is:
// 2^k for the entry at index point stays below 10^point.
constexpr int shifts_for_point[] = {1, 3, 6, 9, 13, 16, 19, 23, 26};
constexpr int shifts_for_point_count = sizeof shifts_for_point / sizeof shifts_for_point[0];

int shift_for(int64_t point) { return point >= shifts_for_point_count ? 27 : shifts_for_point[point]; }

// Powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int64_t largest_exact_power = 22;

// The common short literal: when the digits form an integer m <= 2^53 and
// the value is m x 10^e with |e| <= 22, both m and 10^e are exact doubles, so
// one IEEE multiplication or division rounds the true value correctly.
bool convert_short(const Decimal& d, double& magnitude) {
  if (d.truncated || d.count > 19) return false;
  uint64_t m = 0;
  for (int i = 0; i < d.count; ++i) m = m * 10 + d.digits[i];
  if (m > (uint64_t{1} << 53)) return false;
  const int64_t e = d.point - d.count;
  if (e > largest_exact_power || e < -largest_exact_power) return false;
  magnitude =
      e >= 0 ? static_cast<double>(m) * exact_powers_of_ten[e] : static_cast<double>(m) / exact_powers_of_ten[-e];
  return true;
}

// IEEE double: 52 stored mantissa bits, 11 exponent bits, bias 1023.
constexpr int mantissa_bits = 52;
constexpr int64_t exponent_bias = -1023;
constexpr int64_t exponent_all_ones = (int64_t{1} << 11) - 1;

}  // namespace

bool decimal_to_double(const DecimalLiteral& literal, double& value) {
  Decimal d;
  // Significant digits start at the first non-zero one; the point counts
  // every integer digit after the leading zeros, or minus the zeros that
  // open the fraction when the integer part is zero.
  uint64_t integer_zeros = 0;
  while (integer_zeros < literal.integer_count && literal.integer_digits[integer_zeros] == '0') ++integer_zeros;
  const uint8_t* first_part = literal.integer_digits + integer_zeros;
  uint64_t first_count = literal.integer_count - integer_zeros;
  const uint8_t* second_part = literal.fraction_digits;
  uint64_t second_count = literal.fraction_count;
  // Clamped far outside the range where the result is anything but zero or
  // an overflow, so that the sum below cannot overflow.
  constexpr int64_t point_limit = int64_t{1} << 52;
  int64_t point = 0;
  if (first_count != 0) {
    point = first_count > static_cast<uint64_t>(point_limit) ? point_limit : static_cast<int64_t>(first_count);
  } else {
    uint64_t fraction_zeros = 0;
    while (fraction_zeros < second_count && second_part[fraction_zeros] == '0') ++fraction_zeros;
    point = fraction_zeros > static_cast<uint64_t>(point_limit) ? -point_limit : -static_cast<int64_t>(fraction_zeros);
    second_part += fraction_zeros;
    second_count -= fraction_zeros;
  }
  for (const auto& [part, part_count] : {std::pair{first_part, first_count}, std::pair{second_part, second_count}}) {
    for (uint64_t i = 0; i < part_count; ++i) {
      const auto digit = static_cast<uint8_t>(part[i] - '0');
      if (d.count < max_digits) {
        d.digits[d.count++] = digit;
      } else if (digit != 0) {
        d.truncated = true;
        break;
      }
    }
  }
  d.point = point + literal.exponent;
  d.trim();
  if (d.count != 0 && convert_short(d, value)) {
    if (literal.negative) value = -value;
    return true;
  }

  uint64_t mantissa = 0;
  int64_t exponent = 0;
  bool overflow = false;
  if (d.count == 0 || d.point < -330) {
    exponent = exponent_bias;  // zero
  } else if (d.point > 310) {
    overflow = true;
  } else {
    // Scale into [1/2, 1).
    while (d.point > 0) {
      const int n = shift_for(d.point);
      d.shift(-n);
      exponent += n;
    }
    while (d.point < 0 || (d.point == 0 && d.digits[0] < 5)) {
      const int n = shift_for(-d.point);
      d.shift(n);
      exponent -= n;
    }
    // [1/2, 1) is [1, 2) one binary place lower.
    --exponent;
    // Below the smallest normal exponent the number becomes subnormal.
    if (exponent < exponent_bias + 1) {
      const int64_t n = exponent_bias + 1 - exponent;
      d.shift(-n);
      exponent += n;
    }
    if (exponent - exponent_bias >= exponent_all_ones) {
      overflow = true;
    } else {
      d.shift(1 + mantissa_bits);
      mantissa = d.rounded_integer();
      // Rounding may carry into a 54th bit.
      if (mantissa == uint64_t{2} << mantissa_bits) {
        mantissa >>= 1;
        ++exponent;
        if (exponent - exponent_bias >= exponent_all_ones) overflow = true;
      }
      if ((mantissa & (uint64_t{1} << mantissa_bits)) == 0) exponent = exponent_bias;
    }
  }
  if (overflow) return false;
  uint64_t bits = mantissa & ((uint64_t{1} << mantissa_bits) - 1);
  bits |= static_cast<uint64_t>((exponent - exponent_bias) & exponent_all_ones) << mantissa_bits;
  if (literal.negative) bits |= uint64_t{1} << 63;
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

}  // namespace boundary
