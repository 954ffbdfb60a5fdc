; By default the pending figures are carried with offsets: what is pending
; at a point may differ from the exact figures by a constant fixed for that
; point, which each flush takes off before it adds to the thread-locals,
; leaving the next point's constant pending. Offsets chosen along a
; spanning forest of the blocks leave metering only in the blocks that
; close a cycle, and the blocks on the forest carry none.
; RUN: %meter %s | FileCheck %s
; RUN: %meter -stats -disable-output %s 2>&1 | FileCheck %s --check-prefix=STATS

declare void @other()

define i32 @diamond(i32 %x) {
entry:
  %c = icmp sgt i32 %x, 0
  br i1 %c, label %then, label %else
then:
  %a = add i32 %x, 1
  %a2 = mul i32 %a, 3
  br label %join
else:
  %b = sub i32 %x, 1
  br label %join
join:
  %r = phi i32 [ %a2, %then ], [ %b, %else ]
  %r2 = xor i32 %r, 7
  ret i32 %r2
}
; Costs: entry 2 (compare, branch), then 2, else 1, join 1. Only else is
; metered, with its cost less then's; the return's flush takes off -5, the
; offset at which the path through then arrives: 2 + 2 + 1 on that path,
; 2 + 1 + 1 on the other.
; CHECK-LABEL: define i32 @diamond(
; CHECK-NOT: !metering.fuel
; CHECK: br i1 %c, label %then, label %else, !metering.merged
; CHECK: then:
; CHECK-NOT: !metering.fuel
; CHECK: br label %join, !metering.merged
; CHECK: else:
; CHECK-NEXT: add i64 0, -1, !metering.fuel
; CHECK-NEXT: xor i64 0, {{-?[0-9]+}}, !metering.signature
; CHECK: join:
; CHECK-NOT: !metering.fuel
; CHECK: [[EXACT:%.*]] = sub i64 %metering.fuel.pending.0, -5, !metering.flush
; CHECK-NEXT: [[USED:%.*]] = load i64, i64* @__thread_local_fuel_used
; CHECK-NEXT: add i64 [[USED]], [[EXACT]], !metering.flush
; CHECK: notail call void @__commit_tls()

define i32 @triangle(i32 %x) {
entry:
  %c = icmp sgt i32 %x, 0
  br i1 %c, label %then, label %join
then:
  %a = add i32 %x, 1
  br label %join
join:
  %r = phi i32 [ %a, %then ], [ %x, %entry ]
  ret i32 %r
}
; The edge that skips then gets a block of its own (skip_edges.ll), and
; the forest takes then: then carries nothing, the skip block takes its
; cost off again (-1), and the return's flush takes off -3, the offset at
; which the path through then arrives.
; CHECK-LABEL: define i32 @triangle(
; CHECK: br i1 %c, label %then, label %metering.skip, !metering.merged
; CHECK: then:
; CHECK-NOT: !metering.fuel
; CHECK: join:
; CHECK: sub i64 %metering.fuel.pending.0, -3, !metering.flush
; CHECK: metering.skip:
; CHECK-NEXT: add i64 0, -1, !metering.fuel
; CHECK-NEXT: xor i64 0, {{-?[0-9]+}}, !metering.signature
; CHECK-NEXT: br label %join

define void @calls_each_trip(i32 %n) {
entry:
  br label %loop
loop:
  %i = phi i32 [ 0, %entry ], [ %next, %loop ]
  call void @other()
  %next = add i32 %i, 1
  %more = icmp slt i32 %next, %n
  br i1 %more, label %loop, label %done
done:
  ret void
}
; The loop's block (call, add, compare, branch: 4) rides on the flush before
; its call, which leaves nothing pending, so the trips meter nothing else.
; CHECK-LABEL: define void @calls_each_trip(
; CHECK: loop:
; CHECK-NOT: !metering.fuel
; CHECK: [[USED:%.*]] = load i64, i64* @__thread_local_fuel_used
; CHECK-NEXT: add i64 [[USED]], 4, !metering.flush
; CHECK: call void @other()
; CHECK: br i1 %more, label %loop, label %done, !metering.merged
; CHECK: done:
; CHECK-NEXT: notail call void @__commit_tls()

; STATS: 2 metering - Blocks metered where they run
; STATS: 6 metering - Blocks whose figures ride on the offsets of the pending figures
; STATS: 1 metering - Edges that skip a branch's arm given a block
