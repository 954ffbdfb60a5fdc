// Handing assignments to the host through its save callback.
#pragma once

#include <cstdint>

#include "abi/boundary_layout.h"
#include "support/growable_array.h"

namespace native_sat {

// Lends `assignment` to the callback inside a Solution. A refused save
// changes nothing: the callback's error object is released unread through
// its own table.
void save_assignment(const sat_abi::SaveCallback& save, const support::Vec<uint8_t>& assignment);

// Saves `variable_count` false values, so that the host holds a solution of
// the right length however the call ends. "capacity overflow" when n does
// not fit an array.
void save_all_false(const sat_abi::SaveCallback& save, uint64_t variable_count);

// Moves `assignment` into a Solution, saves it, and releases it; the
// solver does not use `assignment` afterwards.
void report_solution(const sat_abi::SaveCallback& save, support::Vec<uint8_t>& assignment);

}  // namespace native_sat
