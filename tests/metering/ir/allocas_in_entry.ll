; The entry block's allocas stay together at its top, ahead of the
; metering, in both forms of the pass.
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s
; RUN: %meter-opts -metering-carry-offsets=false -metering-accumulate-in-registers=false %s | FileCheck %s --check-prefix=MEMORY

declare void @use(i32*, i64*)

define void @frame() {
entry:
  %a = alloca i32
  %b = alloca i64
  call void @use(i32* %a, i64* %b)
  ret void
}
; CHECK-LABEL: define void @frame(
; CHECK-NEXT: entry:
; CHECK-NEXT: %a = alloca i32
; CHECK-NEXT: %b = alloca i64
; CHECK-NOT: alloca
; CHECK: !metering.fuel
; CHECK: call void @use

; With offsets the entry's figures ride on the flush before the call.
; DEFAULT-LABEL: define void @frame(
; DEFAULT-NEXT: entry:
; DEFAULT-NEXT: %a = alloca i32
; DEFAULT-NEXT: %b = alloca i64
; DEFAULT-NEXT: load i64, i64* @__thread_local_fuel_used
; DEFAULT-NEXT: add i64 {{%.*}}, 3, !metering.flush
; DEFAULT-NOT: alloca
; DEFAULT: call void @use

; MEMORY-LABEL: define void @frame(
; MEMORY-NEXT: entry:
; MEMORY-NEXT: %a = alloca i32
; MEMORY-NEXT: %b = alloca i64
; MEMORY-NEXT: load i64, i64* @__thread_local_fuel_used
; MEMORY-NOT: alloca
; MEMORY: call void @use
