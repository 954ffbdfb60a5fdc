; A block that always runs exactly once after an earlier one, with no call in
; between, rides on that block's metering: its cost is added and its
; constant folded in there. Loop headers, blocks after a call and the arms
; of a branch keep their own.
; (The arms of a branch may ride on it by a rule of their own, tested in
; merge_branch_arms.ll; it is off here.)
; RUN: %meter-opts -metering-carry-offsets=false -metering-merge-branch-arms=false %s | FileCheck %s
; RUN: %meter-opts -metering-carry-offsets=false -metering-merge-branch-arms=false -metering-merge-equivalent-blocks=false %s | FileCheck %s --check-prefix=APART

declare void @callee()

; entry costs 2 (icmp, br), join 1 (add): the join's part moves to entry.
define i32 @diamond(i32 %x) {
entry:
  %c = icmp sgt i32 %x, 0
  br i1 %c, label %left, label %right
left:
  %l = mul i32 %x, 3
  br label %join
right:
  %r = sub i32 0, %x
  br label %join
join:
  %v = phi i32 [ %l, %left ], [ %r, %right ]
  %w = add i32 %v, 1
  ret i32 %w
}
; CHECK-LABEL: define i32 @diamond(
; CHECK: entry:
; CHECK-NEXT: add i64 0, 3, !metering.fuel
; CHECK: left:
; CHECK-NEXT: add i64 {{.*}}, 1, !metering.fuel
; CHECK: right:
; CHECK-NEXT: add i64 {{.*}}, 1, !metering.fuel
; CHECK: join:
; CHECK-NOT: !metering.fuel
; CHECK: notail call void @__commit_tls()
; CHECK-NEXT: ret i32 %w, !metering.merged

; APART-LABEL: define i32 @diamond(
; APART: entry:
; APART-NEXT: add i64 0, 2, !metering.fuel
; APART: join:
; APART: add i64 {{.*}}, 1, !metering.fuel
; APART-NOT: !metering.merged

; The header runs once per iteration, not once per entry.
define void @loop(i32 %n) {
entry:
  %start = add i32 %n, 1
  br label %header
header:
  %i = phi i32 [ 0, %entry ], [ %next, %header ]
  %next = add i32 %i, 1
  %more = icmp slt i32 %next, %start
  br i1 %more, label %header, label %exit
exit:
  ret void
}
; CHECK-LABEL: define void @loop(
; CHECK: entry:
; CHECK-NEXT: add i64 0, 1, !metering.fuel
; CHECK: header:
; CHECK: add i64 {{.*}}, 3, !metering.fuel
; CHECK-NOT: !metering.merged
; CHECK: ret void

; A call may read the pending figures (or never return): the block after
; it keeps its own metering.
define void @after_call(i32 %x) {
entry:
  call void @callee()
  br label %rest
rest:
  %y = add i32 %x, 1
  ret void
}
; CHECK-LABEL: define void @after_call(
; CHECK: entry:
; CHECK-NEXT: add i64 0, 1, !metering.fuel
; CHECK: rest:
; CHECK-NEXT: add i64 0, 1, !metering.fuel
; CHECK-NOT: !metering.merged
