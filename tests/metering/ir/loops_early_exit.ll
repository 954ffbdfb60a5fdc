; An early exit: the loop may be left half-way through a trip. The blocks
; before the exiting one ran on that trip, those after it did not.
; The charges are the same with offsets, which carry only the join's own.
; RUN: %meter %s | FileCheck %s --check-prefixes=CHECK,DEFAULT
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s --check-prefixes=CHECK,PLAIN

; header (2: icmp, br) leaves at the end; body (3: load, icmp, br) leaves
; on a hit; latch (1: gep) only goes round. Per trip 6. Leaving from the
; header: + 2 (header only); from the body: + 5 (header and body).
define i64 @position(i32* %begin, i32* %end, i32 %key) {
entry:
  br label %header
header:
  %p = phi i32* [ %begin, %entry ], [ %next, %latch ]
  %at_end = icmp eq i32* %p, %end
  br i1 %at_end, label %done, label %body
body:
  %v = load i32, i32* %p
  %hit = icmp eq i32 %v, %key
  br i1 %hit, label %done, label %latch
latch:
  %next = getelementptr inbounds i32, i32* %p, i64 1
  br label %header
done:
  %r = phi i32* [ %p, %header ], [ %p, %body ]
  %d = ptrtoint i32* %r to i64
  ret i64 %d
}
; CHECK-LABEL: define i64 @position(
; CHECK: header:
; CHECK-NOT: !metering.fuel
; CHECK: br i1 %at_end, label %[[END:metering.exit[0-9]*]], label %body, !metering.at.exits
; CHECK: body:
; CHECK-NOT: !metering.fuel
; CHECK: br i1 %hit, label %[[HIT:metering.exit[0-9]*]], label %latch, !metering.at.exits
; CHECK: latch:
; CHECK-NOT: !metering.fuel
; CHECK: br label %header, !metering.at.exits
; CHECK: [[END]]:
; CHECK: [[TRIPS:%.*]] = udiv exact i64 {{%.*}}, 4
; CHECK-NEXT: [[ROUND:%.*]] = mul i64 [[TRIPS]], 6
; CHECK-NEXT: add i64 [[ROUND]], 2
; CHECK: [[HIT]]:
; CHECK: [[TRIPS2:%.*]] = udiv exact i64 {{%.*}}, 4
; CHECK-NEXT: [[ROUND2:%.*]] = mul i64 [[TRIPS2]], 6
; CHECK-NEXT: add i64 [[ROUND2]], 5
; CHECK: done:
; PLAIN: add i64 %metering.fuel.pending.0, 1, !metering.fuel
; DEFAULT-NOT: !metering.fuel
; DEFAULT: sub i64 %metering.fuel.pending.0, -1, !metering.flush
