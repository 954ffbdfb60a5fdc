; Unwinding: figures are flushed before every invoke and resume, a landing
; pad is metered right after its landingpad, and the C++ personality is
; replaced by the module's metered one.
; RUN: %meter %s | FileCheck %s --check-prefix=DEFAULT
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s

declare void @may_throw()
declare void @cleanup()
declare i32 @__gxx_personality_v0(...)

define void @guarded() personality i8* bitcast (i32 (...)* @__gxx_personality_v0 to i8*) {
entry:
  invoke void @may_throw() to label %done unwind label %pad
done:
  ret void
pad:
  %lp = landingpad { i8*, i32 } cleanup
  call void @cleanup()
  resume { i8*, i32 } %lp
}
; CHECK-LABEL: define void @guarded() personality i8* bitcast (i32 (...)* @__metering_personality to i8*)
; CHECK: entry:
; CHECK: store i64 {{.*}} @__thread_local_runtime_signature
; CHECK-NEXT: invoke void @may_throw()
; CHECK: done:
; CHECK-NEXT: notail call void @__commit_tls()
; CHECK-NEXT: ret void
; CHECK: pad:
; CHECK-NEXT: %lp = landingpad
; CHECK-NEXT: cleanup
; CHECK-NEXT: add i64 0, {{[0-9]+}}, !metering.fuel
; CHECK: store i64 {{.*}} @__thread_local_runtime_signature
; CHECK-NEXT: call void @cleanup()
; The pad's figures went out before the cleanup call; nothing is pending.
; CHECK-NEXT: resume
; CHECK: declare hidden i32 @__metering_personality(...)

; With offsets each block's figures ride on its flush: the entry's (the
; invoke) before the invoke, the pad's (landingpad, call, resume: 3) right
; after the landingpad, before the cleanup call.
; DEFAULT-LABEL: define void @guarded() personality i8* bitcast (i32 (...)* @__metering_personality to i8*)
; DEFAULT: entry:
; DEFAULT-NEXT: load i64, i64* @__thread_local_fuel_used
; DEFAULT-NEXT: add i64 {{%.*}}, 1, !metering.flush
; DEFAULT: store i64 {{.*}} @__thread_local_runtime_signature
; DEFAULT-NEXT: invoke void @may_throw()
; DEFAULT: done:
; DEFAULT-NEXT: notail call void @__commit_tls()
; DEFAULT-NEXT: ret void
; DEFAULT: pad:
; DEFAULT-NEXT: %lp = landingpad
; DEFAULT-NEXT: cleanup
; DEFAULT-NEXT: load i64, i64* @__thread_local_fuel_used
; DEFAULT-NEXT: add i64 {{%.*}}, 3, !metering.flush
; DEFAULT: store i64 {{.*}} @__thread_local_runtime_signature
; DEFAULT-NEXT: call void @cleanup()
; DEFAULT-NEXT: resume
; DEFAULT: declare hidden i32 @__metering_personality(...)
