/*
 * Splits JSON text into strings, numbers and literals for the templates that walk arrays and
 * objects, and turns an error into words and a line and column. The scanner methods share one
 * offset that only moves forward; the caller picks a method from the byte at that offset, so a
 * token's first byte is known to exist. A failing method records its error through fail and
 * returns false with the offset wherever it stopped, so reading cannot resume afterwards. String
 * content is returned as a view into either the text or the shared scratch buffer, so the text
 * must outlive it.
 */
#include "boundary/json_reader.h"

#include <cstring>

#include "boundary/json_decimal.h"

namespace boundary {

std::string_view json_error_message(JsonError error) {
  switch (error) {
    case JsonError::none: return "no error";
    case JsonError::eof_value: return "EOF while parsing a value";
    case JsonError::eof_string: return "EOF while parsing a string";
    case JsonError::eof_array: return "EOF while parsing an array";
    case JsonError::eof_object: return "EOF while parsing an object";
    case JsonError::expected_value: return "expected value";
    case JsonError::expected_colon: return "expected `:`";
    case JsonError::expected_comma_or_bracket: return "expected `,` or `]`";
    case JsonError::expected_comma_or_brace: return "expected `,` or `}`";
    case JsonError::key_must_be_a_string: return "key must be a string";
    case JsonError::trailing_comma: return "trailing comma";
    case JsonError::invalid_literal: return "invalid literal";
    case JsonError::invalid_number: return "invalid number";
    case JsonError::number_out_of_range: return "number out of range";
    case JsonError::invalid_escape: return "invalid escape";
    case JsonError::invalid_unicode_escape: return "invalid \\u escape";
    case JsonError::unpaired_surrogate: return "unpaired surrogate in \\u escape";
    case JsonError::control_character: return "control character (below 0x20) in a string";
    case JsonError::invalid_utf8: return "invalid UTF-8 in a string";
    case JsonError::recursion_limit_exceeded: return "recursion limit exceeded";
    case JsonError::trailing_characters: return "trailing characters";
    case JsonError::stopped_by_handler: return "stopped by the handler";
  }
  // Reached only by a value that matches no enumerator above. Without a default label, compilers
  // can warn when a new enumerator has no case.
  return "unknown error";
}

JsonPosition json_position_of(const uint8_t* text, uint64_t length, uint64_t offset) {
  // An offset past the end is treated as the end, which also keeps the loop below inside the text.
  if (offset > length) offset = length;
  uint64_t line = 1;
  uint64_t line_start = 0;
  for (uint64_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      // For "ab\ncd" and offset 4 (the 'd'), line becomes 2 and line_start 3, so the column is 4 -
      // 3 + 1 = 2. An offset on the line feed itself still belongs to the line it ends.
      line_start = i + 1;
    }
  }
  return {line, offset - line_start + 1};
}

namespace {

bool is_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence of two to four bytes that starts
// at `bytes` (whose first byte is at least 0x80), or 0 when there is none:
// the ranges of the Unicode standard's table of well-formed byte sequences,
// which leave out overlong forms, encoded surrogates and code points above
// U+10FFFF.
uint64_t utf8_sequence_length(const uint8_t* bytes, uint64_t available) {
  const uint8_t lead = bytes[0];
  uint64_t length = 0;
  // Only the second byte's range depends on the lead byte. E0 needs at least A0, since E0 80 80
  // would be an overlong form; ED stops at 9F, since ED A0 80 would encode the surrogate D800.
  // Later bytes take the plain continuation range.
  uint8_t second_low = 0x80;
  uint8_t second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below: a sequence cut off by the end of the text counts as
  // malformed.
  if (available < length) return 0;
  if (bytes[1] < second_low || bytes[1] > second_high) return 0;
  for (uint64_t i = 2; i < length; ++i) {
    if (!is_continuation(bytes[i])) return 0;
  }
  return length;
}

int hex_digit_value(uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// Expects a code point up to 0x10FFFF that is no surrogate; read_escape rules out the rest before
// calling. U+20AC takes the three-byte branch and gives E2 82 AC.
void push_utf8(support::Vec<char>& out, uint32_t code_point) {
  auto push = [&out](uint32_t byte) { out.push(static_cast<char>(byte)); };
  if (code_point < 0x80) {
    push(code_point);
  } else if (code_point < 0x800) {
    push(0xC0 | (code_point >> 6));
    push(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    push(0xE0 | (code_point >> 12));
    push(0x80 | ((code_point >> 6) & 0x3F));
    push(0x80 | (code_point & 0x3F));
  } else {
    push(0xF0 | (code_point >> 18));
    push(0x80 | ((code_point >> 12) & 0x3F));
    push(0x80 | ((code_point >> 6) & 0x3F));
    push(0x80 | (code_point & 0x3F));
  }
}

bool is_digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

void JsonScanner::append_to_scratch(uint64_t from, uint64_t to) {
  scratch_.reserve(to - from);
  for (uint64_t i = from; i < to; ++i) scratch_.push(static_cast<char>(text_[i]));
}

// Reads the four hex digits after "\u"; the offset is at the first digit.
bool JsonScanner::read_hex4(uint32_t& code_unit) {
  code_unit = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end()) return fail(JsonError::eof_string, offset_);
    const int digit = hex_digit_value(peek());
    if (digit < 0) return fail(JsonError::invalid_unicode_escape, offset_);
    code_unit = code_unit * 16 + static_cast<uint32_t>(digit);
    ++offset_;
  }
  return true;
}

// Decodes one escape into the scratch buffer; the offset is at the
// backslash. A surrogate is accepted only as a high surrogate escape
// followed at once by a low surrogate escape; otherwise the error points at
// the backslash of the surrogate that has no partner.
bool JsonScanner::read_escape() {
  // Kept because the offset moves on while the surrogate errors below must point back here.
  const uint64_t escape_start = offset_;
  ++offset_;
  if (at_end()) return fail(JsonError::eof_string, offset_);
  const uint8_t letter = peek();
  char decoded = 0;
  switch (letter) {
    case '"': decoded = '"'; break;
    case '\\': decoded = '\\'; break;
    case '/': decoded = '/'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    case 'u': break;
    default: return fail(JsonError::invalid_escape, offset_);
  }
  ++offset_;
  if (letter != 'u') {
    scratch_.push(decoded);
    return true;
  }
  uint32_t code_unit = 0;
  if (!read_hex4(code_unit)) return false;
  if (code_unit >= 0xDC00 && code_unit <= 0xDFFF) return fail(JsonError::unpaired_surrogate, escape_start);
  if (code_unit >= 0xD800 && code_unit <= 0xDBFF) {
    // The offset never passes the length, so the subtraction cannot wrap, and testing it first
    // keeps both reads inside the text. Text that ends right after a high surrogate is therefore
    // reported as unpaired, not as an unfinished string.
    if (length_ - offset_ < 2 || text_[offset_] != '\\' || text_[offset_ + 1] != 'u')
      return fail(JsonError::unpaired_surrogate, escape_start);
    offset_ += 2;
    uint32_t low = 0;
    if (!read_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail(JsonError::unpaired_surrogate, escape_start);
    // Each surrogate carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    code_unit = 0x10000 + ((code_unit - 0xD800) << 10) + (low - 0xDC00);
  }
  push_utf8(scratch_, code_unit);
  return true;
}

// The content of a string without escapes is a view into the text itself;
// with escapes it is decoded into the scratch buffer, the runs between
// escapes copied as they are.
bool JsonScanner::read_string(std::string_view& content) {
  ++offset_;
  const uint64_t start = offset_;
  uint64_t run_start = offset_;
  bool escaped = false;
  for (;;) {
    if (at_end()) return fail(JsonError::eof_string, offset_);
    const uint8_t byte = peek();
    if (byte == '"') break;
    if (byte == '\\') {
      // Clears what an earlier string left, at the first escape only; later escapes append to this
      // string's own content. This is what ends the validity of an earlier decoded view.
      if (!escaped) scratch_.truncate(0);
      escaped = true;
      append_to_scratch(run_start, offset_);
      if (!read_escape()) return false;
      // The next run begins after the escape, so its raw characters are never copied. In a\nb the
      // buffer receives "a", then the line feed, then "b" once the closing quote is found.
      run_start = offset_;
    } else if (byte < 0x20) {
      return fail(JsonError::control_character, offset_);
    } else if (byte < 0x80) {
      ++offset_;
    } else {
      const uint64_t sequence = utf8_sequence_length(text_ + offset_, length_ - offset_);
      if (sequence == 0) return fail(JsonError::invalid_utf8, offset_);
      // Skips the sequence whole; its bytes stay part of the current run and are copied unchanged
      // if the string has escapes.
      offset_ += sequence;
    }
  }
  if (escaped) {
    // The last run has to be added before the view is taken, because growing the buffer may move
    // its storage.
    append_to_scratch(run_start, offset_);
    content = view_of(scratch_);
  } else {
    content = {reinterpret_cast<const char*>(text_ + start), static_cast<std::size_t>(offset_ - start)};
  }
  ++offset_;
  return true;
}

// Stops at the first byte that differs, so "nul" at the end of the text gives eof_value and "nulx"
// gives invalid_literal at the x. What follows a complete literal is left to the caller: in
// "[nullx]" the array reader rejects the x.
bool JsonScanner::read_literal(std::string_view literal) {
  for (const char expected : literal) {
    if (at_end()) return fail(JsonError::eof_value, offset_);
    if (peek() != static_cast<uint8_t>(expected)) return fail(JsonError::invalid_literal, offset_);
    ++offset_;
  }
  return true;
}

// number = [ "-" ] ( "0" / digit1-9 *digit ) [ "." 1*digit ] [ e [ "+" / "-" ] 1*digit ]
// Integers are accumulated exactly; everything else is converted by
// decimal_to_double, correctly rounded. A literal too small for a double
// becomes zero of its sign.
bool JsonScanner::read_number(JsonNumber& number) {
  const uint64_t start = offset_;
  const bool negative = peek() == '-';
  if (negative) ++offset_;
  if (at_end()) return fail(JsonError::eof_value, offset_);
  if (!is_digit(peek())) return fail(JsonError::invalid_number, offset_);
  const uint64_t integer_start = offset_;
  if (peek() == '0') {
    ++offset_;
    // A zero may not lead further digits: "01" fails at the 1.
    if (!at_end() && is_digit(peek())) return fail(JsonError::invalid_number, offset_);
  } else {
    while (!at_end() && is_digit(peek())) ++offset_;
  }
  const uint64_t integer_end = offset_;
  // Both bounds start equal, so a number without a point has an empty fraction.
  uint64_t fraction_start = offset_;
  uint64_t fraction_end = offset_;
  bool is_integer = true;
  if (!at_end() && peek() == '.') {
    // The spelling decides the kind, not the value: 1.0 and 1e2 are both floating.
    is_integer = false;
    ++offset_;
    fraction_start = offset_;
    if (at_end()) return fail(JsonError::eof_value, offset_);
    if (!is_digit(peek())) return fail(JsonError::invalid_number, offset_);
    while (!at_end() && is_digit(peek())) ++offset_;
    fraction_end = offset_;
  }
  int64_t exponent = 0;
  if (!at_end() && (peek() == 'e' || peek() == 'E')) {
    is_integer = false;
    ++offset_;
    bool exponent_negative = false;
    if (!at_end() && (peek() == '+' || peek() == '-')) {
      exponent_negative = peek() == '-';
      ++offset_;
    }
    if (at_end()) return fail(JsonError::eof_value, offset_);
    if (!is_digit(peek())) return fail(JsonError::invalid_number, offset_);
    constexpr int64_t saturation = int64_t{1} << 50;
    while (!at_end() && is_digit(peek())) {
      // Once the exponent reaches the limit, further digits are consumed but no longer added. It
      // thus stays below 10 * 2^50, which cannot overflow int64_t and can be negated, while
      // remaining huge for the conversion.
      if (exponent < saturation) exponent = exponent * 10 + (peek() - '0');
      ++offset_;
    }
    if (exponent_negative) exponent = -exponent;
  }

  if (is_integer) {
    uint64_t magnitude = 0;
    bool fits = true;
    // Ends at the first overflow. 18446744073709551615 still fits, while 18446744073709551616 does
    // not and goes on to the conversion to double below.
    for (uint64_t i = integer_start; i < integer_end && fits; ++i) {
      fits = !__builtin_mul_overflow(magnitude, uint64_t{10}, &magnitude) &&
             !__builtin_add_overflow(magnitude, uint64_t(text_[i] - '0'), &magnitude);
    }
    constexpr uint64_t signed_limit = uint64_t{1} << 63;
    if (fits && !negative) {
      number = {JsonKind::unsigned_integer, magnitude, 0, 0};
      return true;
    }
    if (fits && magnitude <= signed_limit) {
      // The magnitude 2^63 has no positive int64_t counterpart to negate, so -9223372036854775808
      // is given directly. One further below zero exceeds the limit and becomes a double.
      const int64_t value = magnitude == signed_limit ? INT64_MIN : -static_cast<int64_t>(magnitude);
      number = {JsonKind::signed_integer, 0, value, 0};
      return true;
    }
  }

  // The digits are passed as ranges of the text, without the point or sign: -12.5e3 becomes "12",
  // "5", exponent 3 and negative true.
  const DecimalLiteral literal{text_ + integer_start,
                               integer_end - integer_start,
                               text_ + fraction_start,
                               fraction_end - fraction_start,
                               exponent,
                               negative};
  double value = 0;
  // Points at the start of the literal, sign included, since the offset is already past its end.
  if (!decimal_to_double(literal, value)) return fail(JsonError::number_out_of_range, start);
  number = {JsonKind::floating, 0, 0, value};
  return true;
}

}  // namespace boundary
