/*
 * Gives the source and kind enumerators their fixed names. Neither switch has a default, so a
 * compiler that warns about unhandled enumerators can point at a newly added one; a value outside
 * the lists yields "?".
 */
#include "host/report_fields.h"

namespace host {

const char* field_source_name(FieldSource source) {
  switch (source) {
    case FieldSource::challenge: return "challenge";
    case FieldSource::call: return "call";
    case FieldSource::checker: return "checker";
    case FieldSource::counters: return "counters";
    case FieldSource::clock: return "clock";
    case FieldSource::process: return "process";
    case FieldSource::bench: return "bench";
  }
  return "?";
}

const char* field_kind_name(FieldKind kind) {
  switch (kind) {
    case FieldKind::flag: return "flag";
    case FieldKind::text: return "text";
    case FieldKind::count: return "count";
    case FieldKind::integer: return "integer";
    case FieldKind::bytes: return "bytes";
    case FieldKind::seconds: return "seconds";
  }
  return "?";
}

}  // namespace host
