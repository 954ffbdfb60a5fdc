// Inside the module a fatal error unwinds in a payload block of the
// module's own: one allocation from the shared heap, counted like every
// other, that holds the unwinder's header and the message. No C++ runtime
// claims its exception class, so only the failure barrier's catch (...)
// takes it; leaving that handler hands the block to `release_payload`,
// which gives it back (counted again) before the barrier builds its error
// object. A C++ exception would instead travel in storage the C++ runtime
// allocates, outside the module's memory counters.
#include <cxxabi.h>
#include <unwind.h>

#include <cstdint>
#include <exception>
#include <new>

#include "support/fatal_error.h"
#include "support/module_heap.h"

namespace support {
namespace {

// "NSATFAT\0" read as a big-endian number, the way the C++ runtimes write
// theirs ("GNUCC++\0"): vendor "NSAT", language "FAT\0".
constexpr uint64_t payload_class = 0x4e53415446415400;

struct FatalErrorPayload {
  _Unwind_Exception unwind;  // first, so the unwinder's pointer is the block's
  FatalError error;
};

void release_payload(_Unwind_Reason_Code, _Unwind_Exception* unwind) {
  auto* payload = reinterpret_cast<FatalErrorPayload*>(unwind);
  payload->~FatalErrorPayload();
  heap_release(payload, sizeof(FatalErrorPayload), alignof(FatalErrorPayload));
}

// The C++ runtime can take a foreign exception into a handler only while no
// other exception is being handled on the thread; else it terminates. The
// first word of the thread's exception globals, caughtExceptions in the
// Itanium C++ ABI, says whether one is.
bool handling_an_exception() { return *reinterpret_cast<void* const*>(abi::__cxa_get_globals()) != nullptr; }

}  // namespace

void raise_fatal_error(std::string_view message) {
  // A host that calls in from one of its own handlers gets the failure in
  // the runtime's storage, uncounted, instead of a stopped process.
  if (handling_an_exception()) throw FatalError(message);
  void* block = heap_allocate(sizeof(FatalErrorPayload), alignof(FatalErrorPayload));
  auto* payload = new (block) FatalErrorPayload{{}, FatalError(message)};
  payload->unwind.exception_class = payload_class;
  payload->unwind.exception_cleanup = release_payload;
  _Unwind_RaiseException(&payload->unwind);
  // Reached only when no frame takes the failure, as for an uncaught
  // exception: the report is written, the process stops.
  release_payload(_URC_FOREIGN_EXCEPTION_CAUGHT, &payload->unwind);
  std::terminate();
}

}  // namespace support
