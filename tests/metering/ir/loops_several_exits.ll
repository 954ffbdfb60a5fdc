; A loop left by one of several edges: each edge charges the trips round
; the loop at the cost of every block that runs once per trip, plus the
; blocks that also ran on the trip that leaves by it (those that dominate
; the exiting block), with the constants folded by those counts' parity.
; RUN: %meter %s | FileCheck %s

; header (3: load, icmp, br) may leave to %found; latch (3: gep, icmp, br)
; to %missing. Per trip 6; leaving from the header the latch has not run
; on that trip (+3), leaving from the latch both have (+6). The header's
; exit reads the trips from the phi, t = (p - begin) / 4, and folds the
; header's constant, with both blocks' when t is odd: the parity of t
; times both blocks' constants, then the header's. The latch's exit reads the stepped pointer, which counts the
; t + 1 runs of both blocks: 6 x (t + 1), both constants when that is odd.
define i32* @find(i32* %begin, i32* %end, i32 %key) {
entry:
  br label %header
header:
  %p = phi i32* [ %begin, %entry ], [ %next, %latch ]
  %v = load i32, i32* %p
  %hit = icmp eq i32 %v, %key
  br i1 %hit, label %found, label %latch
latch:
  %next = getelementptr inbounds i32, i32* %p, i64 1
  %more = icmp ne i32* %next, %end
  br i1 %more, label %header, label %missing
found:
  ret i32* %p
missing:
  ret i32* null
}
; CHECK-LABEL: define i32* @find(
; CHECK: header:
; CHECK-NOT: !metering.fuel
; CHECK: br i1 %hit, label %[[FROM_HEADER:metering.exit[0-9]*]], label %latch, !metering.at.exits
; CHECK: latch:
; CHECK-NOT: !metering.fuel
; CHECK: br i1 %more, label %header, label %[[FROM_LATCH:metering.exit[0-9]*]], !metering.at.exits
; CHECK: [[FROM_HEADER]]:
; CHECK: [[TRIPS:%.*]] = udiv exact i64 {{%.*}}, 4
; CHECK-NEXT: [[ROUND:%.*]] = mul i64 [[TRIPS]], 6
; CHECK-NEXT: [[COST:%.*]] = add i64 [[ROUND]], 3
; CHECK-NEXT: [[ODD:%.*]] = and i64 [[TRIPS]], 1
; CHECK-NEXT: [[PART:%.*]] = mul i64 [[ODD]], {{-?[1-9][0-9]*}}
; CHECK-NEXT: [[FOLD:%.*]] = xor i64 [[PART]], {{-?[1-9][0-9]*}}
; CHECK-NEXT: add i64 0, [[COST]], !metering.fuel
; CHECK-NEXT: xor i64 0, [[FOLD]], !metering.signature
; CHECK-NEXT: br label %found
; CHECK: [[FROM_LATCH]]:
; CHECK-NEXT: [[STEPPED:%.*]] = freeze i32* %next
; CHECK-NEXT: ptrtoint i32* [[STEPPED]] to i64
; CHECK: [[RUNS:%.*]] = udiv exact i64 {{%.*}}, 4
; CHECK-NEXT: [[COST2:%.*]] = mul i64 [[RUNS]], 6
; CHECK-NEXT: [[ODD2:%.*]] = and i64 [[RUNS]], 1
; CHECK-NEXT: [[FOLD2:%.*]] = mul i64 [[ODD2]], {{-?[1-9][0-9]*}}
; CHECK-NEXT: add i64 0, [[COST2]], !metering.fuel
; CHECK-NEXT: xor i64 0, [[FOLD2]], !metering.signature
; CHECK-NEXT: br label %missing

; Two edges of one switch to the same block become one edge through the
; charge, and the phi keeps one entry for it.
define i32 @classify(i8* %begin, i8* %end) {
entry:
  br label %header
header:
  %p = phi i8* [ %begin, %entry ], [ %next, %latch ]
  %c = load i8, i8* %p
  switch i8 %c, label %latch [ i8 10, label %stop
                               i8 13, label %stop ]
latch:
  %next = getelementptr inbounds i8, i8* %p, i64 1
  %more = icmp ne i8* %next, %end
  br i1 %more, label %header, label %stop
stop:
  %why = phi i32 [ 1, %header ], [ 1, %header ], [ 0, %latch ]
  ret i32 %why
}
; CHECK-LABEL: define i32 @classify(
; CHECK: switch i8 %c, label %latch [
; CHECK-NEXT: i8 10, label %[[LINE:metering.exit[0-9]*]]
; CHECK-NEXT: i8 13, label %[[LINE]]
; header (2: load, switch), latch (3); a step of one byte needs no division.
; CHECK: [[LINE]]:
; CHECK: [[TRIPS:%.*]] = sub i64
; CHECK-NEXT: [[ROUND:%.*]] = mul i64 [[TRIPS]], 5
; CHECK-NEXT: add i64 [[ROUND]], 2
; CHECK: stop:
; CHECK-NEXT: phi i64
; CHECK-NEXT: phi i64
; CHECK-NEXT: %why = phi i32 [ 1, %[[LINE]] ], [ 0, %metering.exit{{[0-9]*}} ]
