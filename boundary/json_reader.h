// A strict JSON reader (RFC 8259), shaped as a stream of events: the reader
// walks the text once and tells a handler what it finds; every handler call
// returns whether to go on. The reader itself builds nothing; see
// json_builder.h for the handler that builds JsonValues.
//
// Strictness, beyond the grammar itself:
// - whitespace is exactly space, line feed, horizontal tab and carriage
//   return;
// - strings must be valid UTF-8 (no overlong forms, no encoded surrogates,
//   nothing above U+10FFFF, no truncated sequence), must not contain bytes
//   below 0x20, and a \u escape of a surrogate must be a high surrogate
//   followed at once by an escaped low surrogate;
// - a NUL byte is an ordinary byte that fits nowhere outside a \u0000 escape,
//   never an end of text; a byte-order mark is not skipped;
// - every array or object entered lowers a remaining-depth count, and the
//   count reaching 0 is the error "recursion limit exceeded";
// - a number whose magnitude is too large for a double is "number out of
//   range"; one too small rounds to zero like any other rounding.
//
// Error positions are byte offsets into the text; json_position_of turns an
// offset into a line and column.
#pragma once

#include <cstdint>
#include <string_view>

#include "boundary/json_value.h"
#include "support/growable_array.h"

namespace boundary {

enum class JsonError : uint8_t {
  none,
  eof_value,
  eof_string,
  eof_array,
  eof_object,
  expected_value,
  expected_colon,
  expected_comma_or_bracket,
  expected_comma_or_brace,
  key_must_be_a_string,
  trailing_comma,
  invalid_literal,
  invalid_number,
  number_out_of_range,
  invalid_escape,
  invalid_unicode_escape,
  unpaired_surrogate,
  control_character,
  invalid_utf8,
  recursion_limit_exceeded,
  trailing_characters,
  stopped_by_handler,
};

// The reader's description of an error, e.g. "EOF while parsing a value".
std::string_view json_error_message(JsonError error);

// Line and column of a byte offset, both counted from 1: the line is one
// more than the number of line feeds before the offset, the column one more
// than the number of bytes between the last such line feed and the offset
// (bytes, not characters). An offset equal to the text's length is the
// position just past the last byte.
struct JsonPosition {
  uint64_t line;
  uint64_t column;
};
JsonPosition json_position_of(const uint8_t* text, uint64_t length, uint64_t offset);

// A number as the text holds it: an unsigned integer when the literal is a
// non-negative integer that fits 64 bits, a signed one when it is a negative
// integer that fits, a double otherwise.
struct JsonNumber {
  JsonKind kind;
  uint64_t unsigned_integer;
  int64_t signed_integer;
  double floating;
};

// The token level of the reader: position, whitespace, strings, numbers and
// literals, and the first error. A string with escapes is decoded into the
// scratch buffer, which starts without storage, is reused for every such
// string and is released with the scanner.
class JsonScanner {
 public:
  JsonScanner(const uint8_t* text, uint64_t length) : text_(text), length_(length) {}

  void skip_whitespace() {
    while (offset_ < length_) {
      const uint8_t byte = text_[offset_];
      if (byte != ' ' && byte != '\n' && byte != '\t' && byte != '\r') return;
      ++offset_;
    }
  }
  bool at_end() const { return offset_ == length_; }
  uint8_t peek() const { return text_[offset_]; }
  void advance() { ++offset_; }
  uint64_t offset() const { return offset_; }
  const uint8_t* text() const { return text_; }
  uint64_t length() const { return length_; }

  // Each reads one token starting at the current byte (the opening quote, the
  // first byte of the number or literal) and leaves the offset just past it.
  // The string view stays valid until the next read_string.
  bool read_string(std::string_view& content);
  bool read_number(JsonNumber& number);
  bool read_literal(std::string_view literal);

  // Records the first error; always false, so that `return fail(...)` reads
  // as the failure it is.
  bool fail(JsonError error, uint64_t at) {
    if (error_ == JsonError::none) {
      error_ = error;
      error_offset_ = at;
    }
    return false;
  }
  JsonError error() const { return error_; }
  uint64_t error_offset() const { return error_offset_; }

 private:
  bool read_escape();
  bool read_hex4(uint32_t& code_unit);
  void append_to_scratch(uint64_t from, uint64_t to);

  const uint8_t* text_;
  uint64_t length_;
  uint64_t offset_ = 0;
  JsonError error_ = JsonError::none;
  uint64_t error_offset_ = 0;
  support::Vec<char> scratch_;
};

// The structure level: one value at the scanner's current byte (whitespace
// before it already skipped), with `remaining_depth` the count before the
// value is entered. The handler has, each returning whether to go on:
//   on_null(), on_boolean(bool), on_unsigned_integer(uint64_t),
//   on_signed_integer(int64_t), on_floating(double),
//   on_string(std::string_view), on_key(std::string_view),
//   on_array_begin(), on_array_end(), on_object_begin(), on_object_end().
// Recursion is bounded by the depth count, one call level per open
// container. Returns false with the scanner's error set on failure.
template <typename Handler>
bool read_json_value(JsonScanner& scanner, Handler& handler, uint32_t remaining_depth);

namespace json_detail {

// Turns a handler's answer into the reader's: false stops the reading.
inline bool emit(JsonScanner& scanner, bool go_on) {
  return go_on || scanner.fail(JsonError::stopped_by_handler, scanner.offset());
}

template <typename Handler>
bool read_array(JsonScanner& scanner, Handler& handler, uint32_t remaining_depth) {
  if (--remaining_depth == 0) return scanner.fail(JsonError::recursion_limit_exceeded, scanner.offset());
  scanner.advance();
  if (!emit(scanner, handler.on_array_begin())) return false;
  scanner.skip_whitespace();
  if (scanner.at_end()) return scanner.fail(JsonError::eof_array, scanner.offset());
  if (scanner.peek() != ']') {
    for (;;) {
      if (!read_json_value(scanner, handler, remaining_depth)) return false;
      scanner.skip_whitespace();
      if (scanner.at_end()) return scanner.fail(JsonError::eof_array, scanner.offset());
      if (scanner.peek() == ']') break;
      if (scanner.peek() != ',') return scanner.fail(JsonError::expected_comma_or_bracket, scanner.offset());
      scanner.advance();
      scanner.skip_whitespace();
      if (scanner.at_end()) return scanner.fail(JsonError::eof_value, scanner.offset());
      if (scanner.peek() == ']') return scanner.fail(JsonError::trailing_comma, scanner.offset());
    }
  }
  scanner.advance();
  return emit(scanner, handler.on_array_end());
}

template <typename Handler>
bool read_object(JsonScanner& scanner, Handler& handler, uint32_t remaining_depth) {
  if (--remaining_depth == 0) return scanner.fail(JsonError::recursion_limit_exceeded, scanner.offset());
  scanner.advance();
  if (!emit(scanner, handler.on_object_begin())) return false;
  scanner.skip_whitespace();
  if (scanner.at_end()) return scanner.fail(JsonError::eof_object, scanner.offset());
  if (scanner.peek() != '}') {
    for (;;) {
      if (scanner.peek() != '"') return scanner.fail(JsonError::key_must_be_a_string, scanner.offset());
      std::string_view key;
      if (!scanner.read_string(key)) return false;
      if (!emit(scanner, handler.on_key(key))) return false;
      scanner.skip_whitespace();
      if (scanner.at_end()) return scanner.fail(JsonError::eof_object, scanner.offset());
      if (scanner.peek() != ':') return scanner.fail(JsonError::expected_colon, scanner.offset());
      scanner.advance();
      scanner.skip_whitespace();
      if (!read_json_value(scanner, handler, remaining_depth)) return false;
      scanner.skip_whitespace();
      if (scanner.at_end()) return scanner.fail(JsonError::eof_object, scanner.offset());
      if (scanner.peek() == '}') break;
      if (scanner.peek() != ',') return scanner.fail(JsonError::expected_comma_or_brace, scanner.offset());
      scanner.advance();
      scanner.skip_whitespace();
      if (scanner.at_end()) return scanner.fail(JsonError::eof_object, scanner.offset());
      if (scanner.peek() == '}') return scanner.fail(JsonError::trailing_comma, scanner.offset());
    }
  }
  scanner.advance();
  return emit(scanner, handler.on_object_end());
}

}  // namespace json_detail

template <typename Handler>
bool read_json_value(JsonScanner& scanner, Handler& handler, uint32_t remaining_depth) {
  if (scanner.at_end()) return scanner.fail(JsonError::eof_value, scanner.offset());
  switch (scanner.peek()) {
    case '{': return json_detail::read_object(scanner, handler, remaining_depth);
    case '[': return json_detail::read_array(scanner, handler, remaining_depth);
    case '"': {
      std::string_view content;
      return scanner.read_string(content) && json_detail::emit(scanner, handler.on_string(content));
    }
    case 't': return scanner.read_literal("true") && json_detail::emit(scanner, handler.on_boolean(true));
    case 'f': return scanner.read_literal("false") && json_detail::emit(scanner, handler.on_boolean(false));
    case 'n': return scanner.read_literal("null") && json_detail::emit(scanner, handler.on_null());
    default: break;
  }
  const uint8_t first = scanner.peek();
  if (first != '-' && (first < '0' || first > '9')) return scanner.fail(JsonError::expected_value, scanner.offset());
  JsonNumber number{};
  if (!scanner.read_number(number)) return false;
  switch (number.kind) {
    case JsonKind::unsigned_integer:
      return json_detail::emit(scanner, handler.on_unsigned_integer(number.unsigned_integer));
    case JsonKind::signed_integer: return json_detail::emit(scanner, handler.on_signed_integer(number.signed_integer));
    default: return json_detail::emit(scanner, handler.on_floating(number.floating));
  }
}

}  // namespace boundary
