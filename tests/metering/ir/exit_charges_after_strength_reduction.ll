; A loop charged at its exits keeps the shape it had unmetered through the
; code generator's strength reduction: the trips an exit reads pass through
; an opaque copy, so trips x cost is not folded into a second induction
; variable that the loop would step on every trip to have the charge ready
; (a freeze of the count does not hold: the code generator removes it before
; strength reduction runs).
; RUN: %meter %s | llc -O2 -stop-after=loop-reduce -o - | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

; The first index below n whose word is zero, or n: an early exit that reads
; the trips before the step, and the latch's exit that reads them after.
define i64 @first_zero(i32* %a, i64 %n) {
entry:
  %empty = icmp eq i64 %n, 0
  br i1 %empty, label %done, label %body
body:
  %i = phi i64 [ 0, %entry ], [ %i.next, %latch ]
  %at = getelementptr inbounds i32, i32* %a, i64 %i
  %v = load i32, i32* %at
  %zero = icmp eq i32 %v, 0
  br i1 %zero, label %found, label %latch
latch:
  %i.next = add i64 %i, 1
  %end = icmp eq i64 %i.next, %n
  br i1 %end, label %done, label %body
found:
  ret i64 %i
done:
  %r = phi i64 [ 0, %entry ], [ %n, %latch ]
  ret i64 %r
}
; CHECK-LABEL: define i64 @first_zero(
; CHECK: body:
; CHECK-NEXT: %i = phi i64
; CHECK-NOT: lsr.iv
; CHECK: metering.exit:
; CHECK-NEXT: call i64 asm "", "=r,0"(i64 %i)
