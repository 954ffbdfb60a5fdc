; With offsets, the edge of a two-way branch to a block with other
; predecessors gets an empty block of its own (metering.skip), appended at
; the end of the function, when both ends are in the same loop (or in none)
; and the edge is no back edge. The forest then leaves a triangle's
; metering on the less frequent of its two paths, which may be the one that
; skips the arm. Loop exits get charges of their own, and back edges stay
; as they are. The blocks before keep their ordinals, so their constants
; do not move; a skip block that carries nothing is folded away later.
; RUN: %meter %s | FileCheck %s
; RUN: %meter-opts -metering-split-skip-edges=false %s | FileCheck %s --check-prefix=OFF
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s --check-prefix=OFF

declare void @use(i32)

; The arm runs on most calls (branch weights): the skip block takes its
; cost (2: add, mul) off again, and the arm carries nothing.
define void @hot_arm(i32 %x) {
entry:
  %c = icmp sgt i32 %x, 0
  br i1 %c, label %arm, label %join, !prof !0
arm:
  %a = add i32 %x, 1
  %b = mul i32 %a, 3
  br label %join
join:
  %r = phi i32 [ %b, %arm ], [ %x, %entry ]
  call void @use(i32 %r)
  ret void
}
; CHECK-LABEL: define void @hot_arm(
; CHECK: br i1 %c, label %arm, label %[[SKIP:metering.skip[0-9]*]]
; CHECK: arm:
; CHECK-NOT: !metering.fuel
; CHECK: %r = phi i32 [ %b, %arm ], [ %x, %[[SKIP]] ]
; CHECK: [[SKIP]]:
; CHECK-NEXT: add i64 0, -2, !metering.fuel
; CHECK-NEXT: xor i64 0, {{-?[0-9]+}}, !metering.signature
; CHECK-NEXT: br label %join

; Rarely taken, the arm keeps its metering and the skip block stays empty.
define void @cold_arm(i32 %x) {
entry:
  %c = icmp sgt i32 %x, 0
  br i1 %c, label %arm, label %join, !prof !1
arm:
  %a = add i32 %x, 1
  %b = mul i32 %a, 3
  br label %join
join:
  %r = phi i32 [ %b, %arm ], [ %x, %entry ]
  call void @use(i32 %r)
  ret void
}
; CHECK-LABEL: define void @cold_arm(
; CHECK: br i1 %c, label %arm, label %[[SKIP:metering.skip[0-9]*]]
; CHECK: arm:
; CHECK-NEXT: add i64 0, 2, !metering.fuel
; CHECK: %r = phi i32 [ %b, %arm ], [ %x, %[[SKIP]] ]
; CHECK: [[SKIP]]:
; CHECK-NEXT: br label %join

; Inside a loop only the edge that stays in the trip is split: the exit
; from `latch` gets its charge, and the back edge to `walk` stays.
define i64 @count_odd(i64* %begin, i64* %end) {
entry:
  br label %walk
walk:
  %p = phi i64* [ %begin, %entry ], [ %next, %latch ]
  %n = phi i64 [ 0, %entry ], [ %n.next, %latch ]
  %v = load i64, i64* %p
  %bit = and i64 %v, 1
  %is.odd = icmp ne i64 %bit, 0
  br i1 %is.odd, label %odd, label %latch
odd:
  %n.odd = add i64 %n, 1
  br label %latch
latch:
  %n.next = phi i64 [ %n.odd, %odd ], [ %n, %walk ]
  %next = getelementptr inbounds i64, i64* %p, i64 1
  %more = icmp ne i64* %next, %end
  br i1 %more, label %walk, label %done
done:
  ret i64 %n.next
}
; CHECK-LABEL: define i64 @count_odd(
; CHECK: br i1 %is.odd, label %odd, label %[[SKIP:metering.skip[0-9]*]]
; CHECK: latch:
; CHECK: %n.next = phi i64 [ %n.odd, %odd ], [ %n, %[[SKIP]] ]
; CHECK: br i1 %more, label %walk, label %metering.exit,
; CHECK: [[SKIP]]:
; CHECK-NEXT: br label %latch

; OFF-LABEL: define void @hot_arm(
; OFF-NOT: metering.skip

!0 = !{!"branch_weights", i32 90, i32 10}
!1 = !{!"branch_weights", i32 10, i32 90}
