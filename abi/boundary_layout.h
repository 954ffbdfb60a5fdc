// Memory layouts shared by the solver module and the host that loads it.
//
// Everything in this header crosses the shared-library boundary by address,
// so every record is plain data with a fixed layout, pinned below with
// static_asserts. Both sides are built from this one header; neither side may
// add a field without changing the other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sat_abi {

// A growable array as it lies in memory at the boundary: three 64-bit words.
// `data` points to `capacity` elements, of which the first `length` are live.
// A capacity of 0 means there is no storage (and `data` is not read).
template <typename T>
struct GrowableArray {
  uint64_t capacity;
  T* data;
  uint64_t length;
};

using Literal = int32_t;
using Clause = GrowableArray<Literal>;

inline constexpr std::size_t seed_bytes = 32;

// One Boolean formula in conjunctive normal form.
struct Challenge {
  GrowableArray<Clause> clauses;
  uint8_t seed[seed_bytes];
  uint64_t variable_count;
};

// A truth assignment: entry i (0 or 1) is the value of variable i + 1.
struct Solution {
  GrowableArray<uint8_t> assignment;
};

// The parameters from which the instance generator sizes a formula.
struct Difficulty {
  uint64_t variable_count;
  uint32_t clause_ratio_milli;
};

// One result word: 0 is success, anything else is the address of an owned
// ErrorObject.
using ResultWord = uintptr_t;
inline constexpr ResultWord success = 0;

struct ErrorObject;

// Operations of an error object. Whoever holds the object's address owns it
// and ends its life with `release`. `display` writes the error's text into
// `buffer` (at most `capacity` bytes, not zero-terminated) and returns the
// full length of the text, so a caller can size a second attempt.
struct ErrorTable {
  void (*release)(ErrorObject* error);
  uint64_t (*display)(const ErrorObject* error, char* buffer, uint64_t capacity);
};

// The first word of every error object points to its operations table; the
// rest of the record belongs to whoever created it.
struct ErrorObject {
  const ErrorTable* table;
};

inline ErrorObject* error_of(ResultWord result) { return reinterpret_cast<ErrorObject*>(result); }

inline ResultWord result_of(ErrorObject* error) { return reinterpret_cast<ResultWord>(error); }

// Operations table of the host's save callback object. The module only ever
// calls `invoke_shared`; the other entries describe the object to code that
// owns it and are never used across the boundary.
struct SaveCallbackTable {
  void (*release)(void* object);
  uint64_t size;
  uint64_t alignment;
  ResultWord (*invoke_once)(void* object, const Solution* solution);
  ResultWord (*invoke_mut)(void* object, const Solution* solution);
  ResultWord (*invoke_shared)(void* object, const Solution* solution);
};

// The host's save callback as the module receives it: the opaque object and
// its operations table, both owned by the host.
struct SaveCallback {
  void* object;
  const SaveCallbackTable* table;
};

// The hyperparameter text record. The host keeps the record; the buffer
// (capacity bytes, alignment 1, from the shared allocator) passes to the
// module, which releases it. A capacity of `hyperparameters_absent` means
// there is no text, and then `data` and `length` are not read.
struct HyperparameterText {
  uint64_t capacity;
  uint8_t* data;
  uint64_t length;
};

inline constexpr uint64_t hyperparameters_absent = uint64_t{1} << 63;

// The module's exported entry point.
using EntryPoint = ResultWord (*)(const Challenge* challenge, void* callback_object,
                                  const SaveCallbackTable* callback_table, const HyperparameterText* hyperparameters);
using HelpFunction = void (*)();

inline constexpr const char* entry_point_symbol = "entry_point";
inline constexpr const char* help_symbol = "help";
inline constexpr const char* fuel_remaining_symbol = "__fuel_remaining";
inline constexpr const char* runtime_signature_symbol = "__runtime_signature";
inline constexpr const char* curr_memory_usage_symbol = "__curr_memory_usage";
inline constexpr const char* total_memory_usage_symbol = "__total_memory_usage";
inline constexpr const char* max_memory_usage_symbol = "__max_memory_usage";

static_assert(sizeof(GrowableArray<int32_t>) == 24);
static_assert(offsetof(GrowableArray<int32_t>, capacity) == 0);
static_assert(offsetof(GrowableArray<int32_t>, data) == 8);
static_assert(offsetof(GrowableArray<int32_t>, length) == 16);
static_assert(sizeof(Challenge) == 64);
static_assert(offsetof(Challenge, clauses) == 0);
static_assert(offsetof(Challenge, seed) == 24);
static_assert(offsetof(Challenge, variable_count) == 56);
static_assert(sizeof(Solution) == 24);
static_assert(sizeof(HyperparameterText) == 24);
static_assert(offsetof(HyperparameterText, data) == 8);
static_assert(offsetof(HyperparameterText, length) == 16);
static_assert(sizeof(SaveCallbackTable) == 48);
static_assert(offsetof(SaveCallbackTable, invoke_shared) == 40);
static_assert(sizeof(ErrorTable) == 16);
static_assert(sizeof(ResultWord) == 8);

}  // namespace sat_abi

// The process allocator that the module imports.
#include "abi/host_allocator.h"
