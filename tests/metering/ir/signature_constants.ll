; Signature constants are a pure function of (module key, function, block
; ordinal): the same input gives the same constants, another module key
; others, and blocks differ from one another.
; RUN: %meter %s > %t.first
; RUN: %meter %s > %t.second
; RUN: diff %t.first %t.second
; RUN: %meter-opts -metering-module-key=other.cpp %s > %t.other
; RUN: not diff %t.first %t.other
; RUN: FileCheck %s < %t.first

define void @two_blocks(i1 %c) {
entry:
  br i1 %c, label %next, label %next
next:
  %x = add i32 1, 2
  ret void
}
; CHECK-LABEL: define void @two_blocks(
; CHECK: xor i64 0, [[FIRST:-?[0-9]+]], !metering.signature
; CHECK-NOT: xor i64 {{.*}}, [[FIRST]], !metering.signature
; CHECK: xor i64 {{.*}}, {{-?[0-9]+}}, !metering.signature
