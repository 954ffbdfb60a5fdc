/*
 * Builds message errors on the module heap and releases or displays them through a table of
 * function pointers. The pointer handed out addresses the header, whose table leads back to the
 * matching routine, so release_error needs no knowledge of the concrete type.
 */
#include "boundary/error_object.h"

#include <cstring>
#include <new>

#include "support/growable_array.h"
#include "support/module_heap.h"

namespace boundary {
namespace {

struct MessageError {
  // Must stay the first member, because the routines below cast an ErrorObject pointer straight
  // back to MessageError.
  sat_abi::ErrorObject header;
  support::Vec<char> text;
};

void release_message_error(sat_abi::ErrorObject* error) {
  auto* message = reinterpret_cast<MessageError*>(error);
  message->~MessageError();
  support::heap_release(message, sizeof(MessageError), alignof(MessageError));
}

uint64_t display_message_error(const sat_abi::ErrorObject* error, char* buffer, uint64_t capacity) {
  const auto* message = reinterpret_cast<const MessageError*>(error);
  // The full length is returned even when the copy is cut: 10 bytes of text with capacity 4 copies
  // 4 and returns 10.
  const uint64_t length = message->text.size();
  if (length != 0 && capacity != 0) std::memcpy(buffer, message->text.data(), length < capacity ? length : capacity);
  return length;
}

constexpr sat_abi::ErrorTable message_error_table = {release_message_error, display_message_error};

}  // namespace

sat_abi::ErrorObject* make_message_error(std::string_view text) {
  auto content = support::Vec<char>::with_capacity(text.size());
  for (char c : text) content.push(c);
  void* block = support::heap_allocate(sizeof(MessageError), alignof(MessageError));
  auto* message = new (block) MessageError{{&message_error_table}, std::move(content)};
  return &message->header;
}

void release_error(sat_abi::ResultWord result) {
  if (result == sat_abi::success) return;
  sat_abi::ErrorObject* error = sat_abi::error_of(result);
  error->table->release(error);
}

}  // namespace boundary
