// The personality routine of the module's own frames. The unwinder calls it
// for every module frame that a fatal error unwinds through; it is compiled
// into the module and metered like the rest of its code, so unwinding
// consumes fuel and its return is a commit point. The build points every
// function of the module that has the C++ personality at this routine.
#include <unwind.h>

#include <cstdint>

extern "C" _Unwind_Reason_Code __gxx_personality_v0(int version, _Unwind_Action actions, uint64_t exception_class,
                                                    _Unwind_Exception* exception, _Unwind_Context* context);

extern "C" __attribute__((visibility("hidden"))) _Unwind_Reason_Code __metering_personality(
    int version, _Unwind_Action actions, uint64_t exception_class, _Unwind_Exception* exception,
    _Unwind_Context* context) {
  return __gxx_personality_v0(version, actions, exception_class, exception, context);
}
