// Vec<T>: the module's growable array. It owns exactly the boundary layout
// (capacity, element pointer, length) and nothing else, so a Vec can be
// handed across the boundary as an sat_abi::GrowableArray and adopted back.
//
// Growth follows one rule everywhere: the capacity at least doubles, and a
// first allocation holds at least 8 one-byte elements, 4 elements of up to
// 1 KiB, or 1 larger element. A capacity whose size in bytes exceeds the
// largest signed 64-bit number is the fatal error "capacity overflow", raised
// before any allocator call. Elements move by reallocation, so T must be
// trivially relocatable (all types the module stores are).
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "abi/boundary_layout.h"
#include "support/fatal_error.h"
#include "support/module_heap.h"

namespace support {

template <typename T>
class Vec;

template <typename T>
inline constexpr bool trivially_relocatable = std::is_trivially_copyable_v<T>;
template <typename U>
inline constexpr bool trivially_relocatable<Vec<U>> = true;

[[noreturn]] inline void capacity_overflow(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  fatal_error("capacity overflow", file, line);
}

template <typename T>
class Vec {
  static constexpr uint64_t alignment = alignof(T);
  static constexpr uint64_t min_non_zero_capacity = sizeof(T) == 1 ? 8 : sizeof(T) <= 1024 ? 4 : 1;

 public:
  Vec() : raw_{0, nullptr, 0} {}
  Vec(Vec&& other) noexcept : raw_(std::exchange(other.raw_, {0, nullptr, 0})) {}
  Vec& operator=(Vec&& other) noexcept {
    if (this != &other) {
      release_storage();
      raw_ = std::exchange(other.raw_, {0, nullptr, 0});
    }
    return *this;
  }
  Vec(const Vec&) = delete;
  Vec& operator=(const Vec&) = delete;
  ~Vec() { release_storage(); }

  static Vec with_capacity(uint64_t capacity) {
    Vec v;
    v.reserve_exact(capacity);
    return v;
  }

  // `length` elements whose bytes are all zero, from one zeroed allocation.
  static Vec zeroed(uint64_t length) {
    static_assert(std::is_trivial_v<T>);
    Vec v;
    if (length != 0) {
      const uint64_t bytes = bytes_for(length);
      v.raw_.data = static_cast<T*>(heap_allocate_zeroed(bytes, alignment));
      v.raw_.capacity = length;
      v.raw_.length = length;
    }
    return v;
  }

  // Takes ownership of storage built elsewhere with the same allocator.
  static Vec adopt(sat_abi::GrowableArray<T> raw) {
    Vec v;
    v.raw_ = raw;
    return v;
  }

  // Gives up ownership; the caller now owns the storage in boundary layout.
  sat_abi::GrowableArray<T> into_layout() { return std::exchange(raw_, {0, nullptr, 0}); }
  const sat_abi::GrowableArray<T>& layout() const { return raw_; }

  uint64_t size() const { return raw_.length; }
  uint64_t capacity() const { return raw_.capacity; }
  bool empty() const { return raw_.length == 0; }
  T* data() { return raw_.data; }
  const T* data() const { return raw_.data; }
  T* begin() { return raw_.data; }
  T* end() { return raw_.data + raw_.length; }
  const T* begin() const { return raw_.data; }
  const T* end() const { return raw_.data + raw_.length; }
  T& operator[](uint64_t i) { return raw_.data[i]; }
  const T& operator[](uint64_t i) const { return raw_.data[i]; }
  T& back() { return raw_.data[raw_.length - 1]; }

  void push(T value) {
    if (raw_.length == raw_.capacity) grow_amortized(1);
    new (raw_.data + raw_.length) T(std::move(value));
    ++raw_.length;
  }

  // Appends `count` values converted to T, after making room once under the
  // growth rule (an array sized up front already has it). One loop without
  // a test per element, which the compiler can turn into a block copy.
  template <typename U>
  void append(const U* values, uint64_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    reserve(count);
    T* const out = raw_.data + raw_.length;
    for (uint64_t i = 0; i < count; ++i) out[i] = static_cast<T>(values[i]);
    raw_.length += count;
  }

  // Moves the last element into position i and shortens by one.
  void swap_remove(uint64_t i) {
    T* last = raw_.data + raw_.length - 1;
    if (raw_.data + i != last) std::swap(raw_.data[i], *last);
    last->~T();
    --raw_.length;
  }

  void truncate(uint64_t length) {
    while (raw_.length > length) {
      --raw_.length;
      raw_.data[raw_.length].~T();
    }
  }

  // Makes room for `additional` more elements, allocating exactly that much.
  // Always inlined, with the storage change it makes: each return of an
  // out-of-line module function commits the metering figures, and arrays
  // are sized exactly once per clause and per occurrence list.
  [[gnu::always_inline]] void reserve_exact(uint64_t additional) {
    if (raw_.capacity - raw_.length >= additional) return;
    if (additional > std::numeric_limits<uint64_t>::max() - raw_.length) capacity_overflow();
    resize_storage(raw_.length + additional);
  }

  // Makes room for `additional` more elements under the growth rule.
  void reserve(uint64_t additional) {
    if (raw_.capacity - raw_.length >= additional) return;
    grow_amortized(additional);
  }

 private:
  static uint64_t bytes_for(uint64_t count) {
    constexpr uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (count > limit / sizeof(T)) capacity_overflow();
    return count * sizeof(T);
  }

  void grow_amortized(uint64_t additional) {
    if (additional > std::numeric_limits<uint64_t>::max() - raw_.length) capacity_overflow();
    uint64_t capacity = raw_.length + additional;
    if (raw_.capacity <= std::numeric_limits<uint64_t>::max() / 2 && raw_.capacity * 2 > capacity)
      capacity = raw_.capacity * 2;
    if (capacity < min_non_zero_capacity) capacity = min_non_zero_capacity;
    resize_storage(capacity);
  }

  [[gnu::always_inline]] void resize_storage(uint64_t capacity) {
    static_assert(trivially_relocatable<T>);
    const uint64_t bytes = bytes_for(capacity);
    if (raw_.capacity == 0) {
      raw_.data = static_cast<T*>(heap_allocate(bytes, alignment));
    } else {
      raw_.data = static_cast<T*>(heap_reallocate(raw_.data, raw_.capacity * sizeof(T), alignment, bytes));
    }
    raw_.capacity = capacity;
  }

  void release_storage() {
    if constexpr (!std::is_trivially_destructible_v<T>) truncate(0);
    if (raw_.capacity != 0) heap_release(raw_.data, raw_.capacity * sizeof(T), alignment);
    raw_ = {0, nullptr, 0};
  }

  sat_abi::GrowableArray<T> raw_;
};

}  // namespace support
