; Signature constants are a pure function of (module key, function, block
; ordinal): the same input gives the same constants, another module key
; others, and blocks differ from one another.
; RUN: %meter-opts -metering-carry-offsets=false %s > %t.first
; RUN: %meter-opts -metering-carry-offsets=false %s > %t.second
; RUN: diff %t.first %t.second
; RUN: %meter-opts -metering-carry-offsets=false -metering-module-key=other.cpp %s > %t.other
; RUN: not diff %t.first %t.other
; RUN: FileCheck %s < %t.first
; The same on the product's options, where the join's constant rides on
; the flush's offset.
; RUN: %meter %s > %t.default.first
; RUN: %meter %s > %t.default.second
; RUN: diff %t.default.first %t.default.second
; RUN: %meter-opts -metering-module-key=other.cpp %s > %t.default.other
; RUN: not diff %t.default.first %t.default.other
; RUN: FileCheck %s --check-prefix=DEFAULT < %t.default.first

define void @loop(i32 %n) {
entry:
  br label %body
body:
  %i = phi i32 [ 0, %entry ], [ %next, %body ]
  %next = add i32 %i, 1
  %more = icmp slt i32 %next, %n
  br i1 %more, label %body, label %done
done:
  %x = add i32 %n, 2
  ret void
}
; CHECK-LABEL: define void @loop(
; CHECK: body:
; CHECK: xor i64 {{.*}}, [[BODY:-?[0-9]+]], !metering.signature
; CHECK: done:
; CHECK-NOT: xor i64 {{.*}}, [[BODY]], !metering.signature
; CHECK: xor i64 {{.*}}, {{-?[0-9]+}}, !metering.signature
; DEFAULT-LABEL: define void @loop(
; DEFAULT: body:
; DEFAULT: xor i64 {{.*}}, [[BODY:-?[0-9]+]], !metering.signature
; DEFAULT: done:
; DEFAULT-NOT: [[BODY]]
; DEFAULT: xor i64 {{.*}}, {{-?[1-9][0-9]*}}, !metering.flush

; By default the code carries sign-extended 32-bit immediates (no constant
; of eleven digits or more), widened at each flush; without widening it
; carries the full 64-bit constants.
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s --check-prefix=SHORT
; SHORT-LABEL: define void @loop(
; SHORT-NOT: xor i64 {{.*}}, {{-?[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]}}, !metering.signature
; SHORT: xor i64 {{.*}}, {{-?[0-9]+}}, !metering.signature
; SHORT-NOT: xor i64 {{.*}}, {{-?[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]}}, !metering.signature
; SHORT: xor i64 {{.*}}, {{-?[0-9]+}}, !metering.signature
; SHORT-NOT: xor i64 {{.*}}, {{-?[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]}}, !metering.signature
; RUN: %meter-opts -metering-carry-offsets=false -metering-widened-signature-constants=false %s | FileCheck %s --check-prefix=FULL
; FULL-LABEL: define void @loop(
; FULL: xor i64 {{.*}}, {{-?[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]+}}, !metering.signature
