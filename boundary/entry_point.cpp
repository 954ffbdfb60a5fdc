// The module's two exported functions. `entry_point` runs the solver on one
// challenge behind the failure barrier: no fatal error leaves it, every
// buffer of the call is released on every path that returns, and the caller
// receives success or the one message error below.
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <utility>

#include "abi/boundary_layout.h"
#include "algorithms/satisfiability/native_sat/solve_challenge.h"
#include "boundary/error_object.h"
#include "boundary/hyperparameter_gate.h"
#include "support/fatal_error.h"
#include "support/module_heap.h"

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace boundary {
namespace {

constexpr const char* barrier_message = "Panic occurred calling solve_challenge";
constexpr const char* required_success_text = "an operation that required success received an error";

// The host's text buffer, owned by the module from the start of the call
// until it is released, at the latest when the call unwinds.
class TextBuffer {
 public:
  explicit TextBuffer(const sat_abi::HyperparameterText& text) : text_(text) {}
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  ~TextBuffer() { release(); }

  const uint8_t* data() const { return text_.data; }
  uint64_t length() const { return text_.length; }

  void release() {
    if (text_.capacity != 0) support::heap_release(text_.data, text_.capacity, 1);
    text_.capacity = 0;
  }

 private:
  sat_abi::HyperparameterText text_;
};

[[noreturn]] void reject_hyperparameters(const GateRejection& rejection) {
  char message[512];
  std::snprintf(message, sizeof message, "%s: %.*s at line %" PRIu64 " column %" PRIu64, required_success_text,
                static_cast<int>(rejection.message.size()), rejection.message.data(), rejection.line, rejection.column);
  support::fatal_error(message);
}

// Passes a present text through the gate and gives the buffer back as soon
// as the text is accepted.
std::optional<JsonObject> read_hyperparameters(const sat_abi::HyperparameterText& record) {
  if (record.capacity == sat_abi::hyperparameters_absent) return std::nullopt;
  TextBuffer buffer(record);
  GateOutcome outcome = run_hyperparameter_gate(buffer.data(), buffer.length());
  if (!outcome.accepted) reject_hyperparameters(outcome.rejection);
  buffer.release();
  return std::move(outcome.map);
}

sat_abi::ResultWord run_solver(const sat_abi::Challenge& challenge, const sat_abi::SaveCallback& save,
                               const sat_abi::HyperparameterText& record) {
  const std::optional<JsonObject> hyperparameters = read_hyperparameters(record);
  return native_sat::solve_challenge(challenge, save, hyperparameters ? &*hyperparameters : nullptr);
}

}  // namespace
}  // namespace boundary

MODULE_EXPORT sat_abi::ResultWord entry_point(const sat_abi::Challenge* challenge, void* callback_object,
                                              const sat_abi::SaveCallbackTable* callback_table,
                                              const sat_abi::HyperparameterText* hyperparameters) {
  const sat_abi::SaveCallback save{callback_object, callback_table};
  try {
    return boundary::run_solver(*challenge, save, *hyperparameters);
  } catch (...) {
    // The fatal error report is already on standard error, and every buffer
    // of the call was released while the failure unwound. Leaving this
    // handler releases the failure's payload, so the error object below is
    // built only once the payload is given back.
  }
  return sat_abi::result_of(boundary::make_message_error(boundary::barrier_message));
}

// A fatal error inside help cannot be returned to the host: noexcept turns it
// into an immediate stop of the process.
MODULE_EXPORT void help() noexcept { native_sat::print_help(); }
