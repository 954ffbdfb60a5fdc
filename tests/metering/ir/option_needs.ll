; What each flag needs is resolved once, from the options table: a flag
; whose need is off is off, and given on explicitly it is refused, naming
; both options, with a non-zero status.
; RUN: not %meter-opts -metering-accumulate-in-registers=false -metering-carry-offsets %s -disable-output 2>&1 | FileCheck %s --check-prefix=CARRY
; RUN: not %meter-opts -metering-carry-offsets=false -metering-split-skip-edges=true %s -disable-output 2>&1 | FileCheck %s --check-prefix=SPLIT
; Through two levels: split-skip-edges needs carry-offsets, which is off
; because what it needs is off.
; RUN: not %meter-opts -metering-accumulate-in-registers=false -metering-split-skip-edges %s -disable-output 2>&1 | FileCheck %s --check-prefix=SPLIT
; Left at their defaults, the flags whose need is off are off: the same
; code as when they are turned off by hand.
; RUN: %meter-opts -metering-accumulate-in-registers=false %s > %t.resolved
; RUN: %meter-opts -metering-accumulate-in-registers=false -metering-carry-offsets=false -metering-split-skip-edges=false %s > %t.by.hand
; RUN: diff %t.resolved %t.by.hand
; RUN: %meter-opts -metering-carry-offsets=false %s > %t.no.offsets
; RUN: %meter-opts -metering-carry-offsets=false -metering-split-skip-edges=false %s > %t.no.offsets.by.hand
; RUN: diff %t.no.offsets %t.no.offsets.by.hand

; CARRY: metering: -metering-carry-offsets has no effect without -metering-accumulate-in-registers, which is off
; SPLIT: metering: -metering-split-skip-edges has no effect without -metering-carry-offsets, which is off

define i32 @triangle(i32 %x) {
entry:
  %c = icmp sgt i32 %x, 0
  br i1 %c, label %arm, label %join
arm:
  %y = mul i32 %x, 3
  br label %join
join:
  %v = phi i32 [ %y, %arm ], [ %x, %entry ]
  ret i32 %v
}
