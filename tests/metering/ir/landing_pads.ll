; Unwinding: figures are flushed before every invoke and resume, a landing
; pad is metered right after its landingpad, and the C++ personality is
; replaced by the module's metered one.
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
