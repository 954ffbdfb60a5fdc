; A path that never returns has no commit; its figures reach the
; thread-locals before the call that ends it.
; RUN: %meter %s | FileCheck %s --check-prefixes=CHECK,DEFAULT
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s --check-prefixes=CHECK,PLAIN

declare void @stop(i32) noreturn

define i32 @check(i32 %x) {
entry:
  %bad = icmp slt i32 %x, 0
  br i1 %bad, label %fail, label %ok
fail:
  call void @stop(i32 %x)
  unreachable
ok:
  ret i32 %x
}
; CHECK-LABEL: define i32 @check(
; CHECK: fail:
; PLAIN: !metering.fuel
; With offsets the path's figures (entry and fail: 3) ride on the flush.
; DEFAULT-NOT: !metering.fuel
; DEFAULT: add i64 {{%.*}}, 3, !metering.flush
; CHECK: store i64 {{.*}} @__thread_local_fuel_used
; CHECK: store i64 {{.*}} @__thread_local_runtime_signature
; CHECK-NEXT: call void @stop(i32 %x)
; CHECK-NEXT: unreachable
; CHECK: ok:
; CHECK: notail call void @__commit_tls()
; CHECK-NEXT: ret i32 %x

; A function that never returns never commits.
define void @always_stops() noreturn {
  call void @stop(i32 1)
  unreachable
}
; CHECK-LABEL: define void @always_stops(
; CHECK-NOT: __commit_tls
; CHECK: unreachable
