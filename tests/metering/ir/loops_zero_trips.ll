; A loop whose test comes first may be left before any trip round it:
; trips = 0 charges only the header, which ran once. The counter here
; moves down, so the trips are start - now.
; RUN: %meter %s | FileCheck %s

; header (2: icmp, br), body (2: add, add): per trip 4, on leaving + 2;
; the header's constant always, with the body's when the trips are odd.
define i32 @countdown(i32 %n) {
entry:
  br label %header
header:
  %i = phi i32 [ %n, %entry ], [ %i.next, %body ]
  %acc = phi i32 [ 0, %entry ], [ %acc.next, %body ]
  %finished = icmp eq i32 %i, 0
  br i1 %finished, label %done, label %body
body:
  %acc.next = add i32 %acc, %i
  %i.next = add nsw i32 %i, -1
  br label %header
done:
  ret i32 %acc
}
; CHECK-LABEL: define i32 @countdown(
; CHECK: header:
; CHECK-NOT: !metering.fuel
; CHECK: body:
; CHECK-NOT: !metering.fuel
; CHECK: metering.exit:
; CHECK-NEXT: [[FROZEN_IN:%.*]] = phi i32 [ %i, %{{.*}} ]
; CHECK-NEXT: [[FROZEN:%.*]] = freeze i32 [[FROZEN_IN]]
; CHECK-NEXT: [[DOWN:%.*]] = sub i32 %n, [[FROZEN]]
; CHECK-NEXT: [[TRIPS:%.*]] = zext i32 [[DOWN]] to i64
; CHECK-NEXT: [[ROUND:%.*]] = mul i64 [[TRIPS]], 4
; CHECK-NEXT: [[COST:%.*]] = add i64 [[ROUND]], 2
; CHECK-NEXT: [[ODD:%.*]] = and i64 [[TRIPS]], 1
; CHECK-NEXT: [[PART:%.*]] = mul i64 [[ODD]], {{-?[1-9][0-9]*}}
; CHECK-NEXT: [[FOLD:%.*]] = xor i64 [[PART]], {{-?[1-9][0-9]*}}
; CHECK-NEXT: add i64 0, [[COST]], !metering.fuel
; CHECK-NEXT: xor i64 0, [[FOLD]], !metering.signature
