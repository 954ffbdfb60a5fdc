; Routines that are never metered: the metering runtime, start-up and
; tear-down glue, out-of-line atomics, naked functions.
; RUN: %meter %s | FileCheck %s --check-prefixes=CHECK,DEFAULT
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s --check-prefixes=CHECK,PLAIN

@llvm.global_ctors = appending global [1 x { i32, void ()*, i8* }] [{ i32, void ()*, i8* } { i32 65535, void ()* @registered_start_up, i8* null }]

define void @__commit_tls() {
  %x = add i32 1, 2
  ret void
}
define void @__check_fuel(i64 %amount) {
  %x = add i64 %amount, 1
  ret void
}
define internal void @_GLOBAL__sub_I_solver.cpp() {
  %x = add i32 1, 2
  ret void
}
define internal void @__cxx_global_var_init() {
  %x = add i32 1, 2
  ret void
}
define internal void @registered_start_up() {
  %x = add i32 1, 2
  ret void
}
define i64 @__atomic_fetch_add_8(i64* %p, i64 %v, i32 %order) {
  %old = atomicrmw add i64* %p, i64 %v monotonic
  ret i64 %old
}
define void @bare() naked {
  %x = add i32 1, 2
  ret void
}
define void @ordinary() {
  %x = add i32 1, 2
  ret void
}

; CHECK-LABEL: define void @__commit_tls(
; CHECK-NOT: metering
; CHECK-NOT: __commit_tls
; CHECK: }
; CHECK-LABEL: define void @__check_fuel(
; CHECK-NOT: metering
; CHECK-NOT: __commit_tls
; CHECK: }
; CHECK-LABEL: define internal void @_GLOBAL__sub_I_solver.cpp(
; CHECK-NOT: metering
; CHECK-NOT: __commit_tls
; CHECK: }
; CHECK-LABEL: define internal void @__cxx_global_var_init(
; CHECK-NOT: metering
; CHECK-NOT: __commit_tls
; CHECK: }
; CHECK-LABEL: define internal void @registered_start_up(
; CHECK-NOT: metering
; CHECK-NOT: __commit_tls
; CHECK: }
; CHECK-LABEL: define i64 @__atomic_fetch_add_8(
; CHECK-NOT: metering
; CHECK-NOT: __commit_tls
; CHECK: }
; CHECK-LABEL: define void @bare(
; CHECK-NOT: metering
; CHECK-NOT: __commit_tls
; CHECK: }
; An ordinary function is metered: its block where it runs, or, with
; offsets, on the flush before its return.
; PLAIN-LABEL: define void @ordinary(
; PLAIN: !metering.fuel
; PLAIN: notail call void @__commit_tls()
; DEFAULT-LABEL: define void @ordinary(
; DEFAULT: add i64 {{%.*}}, 1, !metering.flush
; DEFAULT: notail call void @__commit_tls()
