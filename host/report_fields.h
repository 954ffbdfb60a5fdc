// The figures of a report as one table per record: each row names a figure
// (its JSON key and the word after `c ` in competition output), gives the
// label a person reads in the text report, where the figure comes from, how
// it is shown, and the record member that holds it. The JSON writer and
// reader, the text writer and the `c` lines all walk such a table, so a new
// figure is one new row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

#include "host/json_field_value.h"

namespace host {

// Where a figure comes from; the README's table of fields lists it.
enum class FieldSource {
  challenge,  // the challenge as given or generated
  call,       // what entry_point returned and saved
  checker,    // satrun's own clause checker
  counters,   // the module's exported counters after the call
  clock,      // satrun's clock around the call
  process,    // the process the module ran in
  bench,      // the bench that ran the job
};

// How a figure is shown to a person; JSON always carries the plain value.
enum class FieldKind { flag, text, count, integer, bytes, seconds };

// What a reader does when a key is missing, and what a writer does for an
// optional member without a value.
enum class Presence {
  required,   // a line without it is not a report
  defaulted,  // read as the member's default when missing (figures added later)
  nullable,   // optional member: written as null when absent
  omitted,    // optional member: key left out when absent
};

template <class Record>
using FieldMember =
    std::variant<bool Record::*, int Record::*, uint32_t Record::*, int64_t Record::*, uint64_t Record::*,
                 double Record::*, std::string Record::*, std::optional<uint32_t> Record::*,
                 std::optional<int64_t> Record::*, std::optional<uint64_t> Record::*, std::optional<double> Record::*,
                 std::optional<std::string> Record::*>;

template <class Record>
struct Field {
  const char* name;
  const char* label;
  FieldSource source;
  FieldKind kind;
  FieldMember<Record> member;
  Presence presence = Presence::required;
};

const char* field_source_name(FieldSource source);
const char* field_kind_name(FieldKind kind);

namespace field_detail {

inline bool never_negative(FieldKind kind) { return kind == FieldKind::count || kind == FieldKind::seconds; }

template <class T>
struct Optional : std::false_type {};
template <class T>
struct Optional<std::optional<T>> : std::true_type {};

inline std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

template <class T>
std::string plain_text(const T& value, FieldKind kind) {
  if constexpr (std::is_same_v<T, bool>)
    return value ? "yes" : "no";
  else if constexpr (std::is_same_v<T, std::string>)
    return value;
  else if constexpr (std::is_same_v<T, double>)
    return kind == FieldKind::seconds ? seconds_text(value) : std::to_string(value);
  else
    return std::to_string(value);
}

// The value for a person, without unit; nullopt when an optional is absent.
template <class Record>
std::optional<std::string> value_text(const Record& record, const Field<Record>& field) {
  return std::visit(
      [&](auto member) -> std::optional<std::string> {
        const auto& value = record.*member;
        using T = std::decay_t<decltype(value)>;
        if constexpr (Optional<T>::value) {
          if (!value) return std::nullopt;
          return plain_text(*value, field.kind);
        } else {
          return plain_text(value, field.kind);
        }
      },
      field.member);
}

}  // namespace field_detail

template <class Record, class Json>
void put_json_fields(Json& json, const Record& record, std::span<const Field<Record>> table) {
  for (const Field<Record>& field : table) {
    std::visit(
        [&](auto member) {
          const auto& value = record.*member;
          using T = std::decay_t<decltype(value)>;
          if constexpr (field_detail::Optional<T>::value) {
            if (value)
              json[field.name] = *value;
            else if (field.presence != Presence::omitted)
              json[field.name] = nullptr;
          } else {
            json[field.name] = value;
          }
        },
        field.member);
  }
}

// Throws nlohmann::json::exception naming the key when a required figure is
// missing or a figure is not of its type and kind (json_field_value.h).
template <class Record>
void take_json_fields(const nlohmann::json& json, Record& record, std::span<const Field<Record>> table) {
  for (const Field<Record>& field : table) {
    const auto found = json.find(field.name);
    const bool missing = found == json.end();
    std::visit(
        [&](auto member) {
          auto& value = record.*member;
          using T = std::decay_t<decltype(value)>;
          if constexpr (field_detail::Optional<T>::value) {
            if (missing || found->is_null())
              value.reset();
            else
              value = field_detail::field_value<typename T::value_type>(*found, field.name,
                                                                        field_detail::never_negative(field.kind));
          } else {
            if (missing && field.presence == Presence::required)
              throw nlohmann::json::out_of_range::create(403, std::string("key '") + field.name + "' not found", &json);
            if (!missing)
              value = field_detail::field_value<T>(*found, field.name, field_detail::never_negative(field.kind));
          }
        },
        field.member);
  }
}

// One line per figure, "label<pad>value unit"; a text spanning several lines
// continues under its first line. Absent optional figures, and empty texts
// that are not required, are left out.
template <class Record>
void write_labelled_lines(std::ostream& out, const Record& record, std::span<const Field<Record>> table,
                          std::size_t label_width) {
  for (const Field<Record>& field : table) {
    std::optional<std::string> text = field_detail::value_text(record, field);
    if (!text || (field.kind == FieldKind::text && field.presence != Presence::required && text->empty())) continue;
    if (field.kind == FieldKind::bytes) *text += " bytes";
    if (field.kind == FieldKind::seconds) *text += " s";
    std::string label = field.label;
    label.resize(std::max(label_width, label.size() + 1), ' ');
    const std::string indent(label.size(), ' ');
    // Blank lines around a text (the module's exhaustion line starts with
    // one) carry nothing for a reader.
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
    text->erase(0, std::min(text->find_first_not_of("\r\n"), text->size()));
    out << label;
    for (char c : *text) {
      out << c;
      if (c == '\n') out << indent;
    }
    out << '\n';
  }
}

// "c name value" per figure, one line per line of a text figure (empty lines
// skipped), so the output stays `c`, `s` and `v` lines only.
template <class Record>
void write_comment_lines(std::ostream& out, const Record& record, std::span<const Field<Record>> table) {
  for (const Field<Record>& field : table) {
    const std::optional<std::string> text = field_detail::value_text(record, field);
    if (!text) continue;
    if (field.kind != FieldKind::text) {
      out << "c " << field.name << ' ' << *text << '\n';
      continue;
    }
    std::size_t start = 0;
    bool wrote = false;
    while (start <= text->size()) {
      std::size_t end = text->find('\n', start);
      if (end == std::string::npos) end = text->size();
      std::string line = text->substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) {
        out << "c " << field.name << ' ' << line << '\n';
        wrote = true;
      }
      start = end + 1;
    }
    if (!wrote && field.presence == Presence::required) out << "c " << field.name << '\n';
  }
}

}  // namespace host
