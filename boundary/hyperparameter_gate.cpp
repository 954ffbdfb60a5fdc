/*
 * Checks that a text holds a single top-level object and turns it into a map, or into a message
 * with a position. The scanner moves through the text once: leading whitespace, the first byte,
 * the value fed to a JsonBuilder, then trailing whitespace up to the end. A wrong first byte takes
 * a separate path, where the scanner is used only to describe what was found. Each failure ends in
 * one of the two rejected overloads, which derive line and column from a byte offset.
 */
#include "boundary/hyperparameter_gate.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "boundary/json_builder.h"
#include "boundary/json_reader.h"

namespace boundary {
namespace {

// How much of a string or number the invalid-type error quotes.
constexpr uint64_t quoted_bytes_limit = 64;

void append(support::Vec<char>& out, std::string_view text) {
  out.reserve(text.size());
  for (const char c : text) out.push(c);
}

// Quotes `content` as a JSON string would spell it, cut after the limit at
// a character boundary.
void append_quoted(support::Vec<char>& out, std::string_view content) {
  uint64_t shown = content.size();
  if (shown > quoted_bytes_limit) {
    // Reading content[shown] is in range because the content is longer than the limit. If a
    // three-byte character starts at byte 63, bytes 64 and 65 are continuation bytes, so the cut
    // moves back from 64 to 63 and drops the whole character.
    shown = quoted_bytes_limit;
    while (shown > 0 && (static_cast<uint8_t>(content[shown]) & 0xC0) == 0x80) --shown;
  }
  out.push('"');
  for (uint64_t i = 0; i < shown; ++i) {
    const auto byte = static_cast<uint8_t>(content[i]);
    if (byte == '"' || byte == '\\') {
      out.push('\\');
      out.push(static_cast<char>(byte));
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      append(out, escape);
    } else {
      out.push(static_cast<char>(byte));
    }
  }
  out.push('"');
  if (shown < content.size()) append(out, "...");
}

void append_literal_text(support::Vec<char>& out, const uint8_t* text, uint64_t from, uint64_t to) {
  // Number literals are plain ASCII, so the cut needs no search for a character boundary.
  const bool cut = to - from > quoted_bytes_limit;
  if (cut) to = from + quoted_bytes_limit;
  append(out, {reinterpret_cast<const char*>(text + from), static_cast<std::size_t>(to - from)});
  if (cut) append(out, "...");
}

// Names the value (or byte) at the scanner's position for the invalid-type
// error. Tokens are read only to quote them: a malformed one is named by its
// first byte instead.
void append_found(support::Vec<char>& out, JsonScanner& scanner) {
  // Taken before any token is read, since reading moves the scanner and both the literal's text
  // and the fallback below need the starting position.
  const uint64_t start = scanner.offset();
  const uint8_t* text = scanner.text();
  const uint64_t length = scanner.length();
  const uint8_t first = scanner.peek();
  if (first == '[') return append(out, "sequence");
  if (first == '"') {
    std::string_view content;
    if (scanner.read_string(content)) {
      append(out, "string ");
      return append_quoted(out, content);
    }
  } else if (first == '-' || (first >= '0' && first <= '9')) {
    JsonNumber number{};
    const bool read = scanner.read_number(number);
    if (read || scanner.error() == JsonError::number_out_of_range) {
      // An out-of-range number has no usable kind; null stands in for it and selects the "number "
      // wording.
      const JsonKind kind = read ? number.kind : JsonKind::null;
      append(out, kind == JsonKind::unsigned_integer || kind == JsonKind::signed_integer ? "integer "
                  : kind == JsonKind::floating                                           ? "floating point "
                                                                                         : "number ");
      // A number out of range fails after its last byte was read.
      return append_literal_text(out, text, start, scanner.offset());
    }
  } else if (first == 't' || first == 'f' || first == 'n') {
    const std::string_view literal = first == 't' ? "true" : first == 'f' ? "false" : "null";
    if (scanner.read_literal(literal)) {
      if (first != 'n') append(out, "boolean ");
      return append(out, literal);
    }
  }
  // Reached when no token could be read, so an unterminated string is named by its opening quote.
  // The caller has ruled out the end of the text, which keeps start below length.
  if (length - start >= 3 && text[start] == 0xEF && text[start + 1] == 0xBB && text[start + 2] == 0xBF)
    return append(out, "byte-order mark");
  char name[16];
  if (first > 0x20 && first < 0x7F) {
    std::snprintf(name, sizeof name, "character '%c'", first);
  } else {
    std::snprintf(name, sizeof name, "byte 0x%02X", first);
  }
  append(out, name);
}

GateOutcome rejected(support::Vec<char> message, const uint8_t* text, uint64_t length, uint64_t offset) {
  GateOutcome outcome;
  const JsonPosition position = json_position_of(text, length, offset);
  outcome.rejection.message = std::move(message);
  outcome.rejection.line = position.line;
  outcome.rejection.column = position.column;
  return outcome;
}

GateOutcome rejected(JsonError error, const uint8_t* text, uint64_t length, uint64_t offset) {
  return rejected(copy_of(json_error_message(error)), text, length, offset);
}

}  // namespace

GateOutcome run_hyperparameter_gate(const uint8_t* text, uint64_t length) {
  JsonScanner scanner(text, length);
  scanner.skip_whitespace();
  if (scanner.at_end()) return rejected(JsonError::eof_value, text, length, scanner.offset());
  if (scanner.peek() != '{') {
    // append_found may advance the scanner past the value, while the rejection must point at its
    // first byte.
    const uint64_t start = scanner.offset();
    support::Vec<char> message;
    append(message, "invalid type: ");
    append_found(message, scanner);
    append(message, ", expected a map");
    return rejected(std::move(message), text, length, start);
  }
  JsonBuilder builder;
  if (!read_json_value(scanner, builder, gate_depth_limit))
    return rejected(scanner.error(), text, length, scanner.error_offset());
  scanner.skip_whitespace();
  if (!scanner.at_end()) return rejected(JsonError::trailing_characters, text, length, scanner.offset());
  GateOutcome outcome;
  outcome.accepted = true;
  JsonValue root = builder.take_root();
  outcome.map = root.take_object();
  return outcome;
}

}  // namespace boundary
