; Each run of a branch that makes no call is followed by a run of exactly
; one of its two arms (each entered from the branch alone): the likelier
; arm's cost and constant ride on the branch's metering, and the other arm
; carries its own figures minus the likelier one's, so that after the
; branch and either arm the charge is exact and only the other arm's runs
; meter anything.
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s
; RUN: %meter-opts -metering-carry-offsets=false -metering-merge-branch-arms=false %s | FileCheck %s --check-prefix=APART
; RUN: %meter-opts -metering-carry-offsets=false -metering-accumulate-in-registers=false %s | FileCheck %s --check-prefix=MEMORY
; RUN: %meter-opts -metering-carry-offsets=false -stats -disable-output %s 2>&1 | FileCheck %s --check-prefix=STATS

declare void @callee()

; entry 2 (icmp, br), join 1 (add) merged into it; left 2 (mul, add) and
; right 1 (sub), equally likely: the first, left, rides on entry (2 + 1 + 2)
; and right carries 1 - 2.
define i32 @diamond(i32 %x) {
entry:
  %c = icmp sgt i32 %x, 0
  br i1 %c, label %left, label %right
left:
  %l = mul i32 %x, 3
  %l2 = add i32 %l, 7
  br label %join
right:
  %r = sub i32 0, %x
  br label %join
join:
  %v = phi i32 [ %l2, %left ], [ %r, %right ]
  %w = add i32 %v, 1
  ret i32 %w
}
; CHECK-LABEL: define i32 @diamond(
; CHECK: entry:
; CHECK-NEXT: add i64 0, 5, !metering.fuel
; CHECK: left:
; CHECK-NOT: !metering.fuel
; CHECK: br label %join, !metering.merged
; CHECK: right:
; CHECK-NEXT: add i64 {{.*}}, -1, !metering.fuel
; CHECK-NEXT: xor i64 {{.*}}, !metering.signature
; CHECK: join:
; CHECK-NOT: !metering.fuel
; CHECK: ret i32 %w

; APART-LABEL: define i32 @diamond(
; APART: entry:
; APART-NEXT: add i64 0, 3, !metering.fuel
; APART: left:
; APART-NEXT: add i64 {{.*}}, 2, !metering.fuel
; APART: right:
; APART-NEXT: add i64 {{.*}}, 1, !metering.fuel

; In memory the other arm adds its difference to the thread-locals, with
; the constant as it contributes (widened), as every block does there.
; MEMORY-LABEL: define i32 @diamond(
; MEMORY: entry:
; MEMORY: add i64 {{%.*}}, 5, !metering.fuel
; MEMORY: right:
; MEMORY-NEXT: [[USED:%.*]] = load i64, i64* @__thread_local_fuel_used
; MEMORY-NEXT: add i64 [[USED]], -1, !metering.fuel

; The branch weights make the second arm the likelier: it rides, and the
; first carries the difference, 3 - 1.
define i32 @likely_second(i32 %x) {
entry:
  %c = icmp eq i32 %x, 0
  br i1 %c, label %rare, label %common, !prof !0
rare:
  %a = mul i32 %x, 5
  %b = add i32 %a, 1
  %d = xor i32 %b, 9
  ret i32 %d
common:
  %e = add i32 %x, 2
  ret i32 %e
}
!0 = !{!"branch_weights", i32 1, i32 100}
; CHECK-LABEL: define i32 @likely_second(
; CHECK: entry:
; CHECK-NEXT: add i64 0, 3, !metering.fuel
; CHECK: rare:
; CHECK-NEXT: add i64 {{.*}}, 2, !metering.fuel
; CHECK: common:
; CHECK-NOT: !metering.fuel
; CHECK: ret i32 %e, !metering.merged

; A call in the branch block may read the pending figures (or never
; return) before either arm runs: both arms keep their own metering.
define i32 @call_before_branch(i32 %x) {
entry:
  call void @callee()
  %c = icmp sgt i32 %x, 0
  br i1 %c, label %left, label %right
left:
  %l = mul i32 %x, 3
  ret i32 %l
right:
  %r = sub i32 0, %x
  ret i32 %r
}
; CHECK-LABEL: define i32 @call_before_branch(
; CHECK: left:
; CHECK-NEXT: add i64 0, 1, !metering.fuel
; CHECK: right:
; CHECK-NEXT: add i64 0, 1, !metering.fuel
; CHECK-NOT: !metering.merged

; An arm may call: its figures are charged before it runs, and the call
; flushes them.
define i32 @arm_calls(i32 %x) {
entry:
  %c = icmp sgt i32 %x, 0
  br i1 %c, label %left, label %right
left:
  call void @callee()
  %l = mul i32 %x, 3
  ret i32 %l
right:
  %r = sub i32 0, %x
  ret i32 %r
}
; entry 2, left 2 (call, mul), right 1.
; CHECK-LABEL: define i32 @arm_calls(
; CHECK: entry:
; CHECK-NEXT: add i64 0, 4, !metering.fuel
; CHECK: left:
; CHECK-NOT: !metering.fuel
; CHECK: call void @callee()
; CHECK: ret i32 %l, !metering.merged
; CHECK: right:
; CHECK-NEXT: add i64 {{.*}}, -1, !metering.fuel

; An arm entered from elsewhere too (here the join, also reached from
; entry) is no arm of one branch: left keeps its own figures (the join
; rides on entry by the rule for blocks that run once after another).
define i32 @shared_arm(i32 %x, i1 %skip) {
entry:
  br i1 %skip, label %join, label %test
test:
  %c = icmp sgt i32 %x, 0
  br i1 %c, label %left, label %join
left:
  %l = mul i32 %x, 3
  br label %join
join:
  %v = phi i32 [ 0, %entry ], [ 1, %test ], [ %l, %left ]
  %w = add i32 %v, 1
  ret i32 %w
}
; CHECK-LABEL: define i32 @shared_arm(
; CHECK: entry:
; CHECK-NEXT: add i64 0, 2, !metering.fuel
; CHECK: test:
; CHECK-NEXT: add i64 {{.*}}, 2, !metering.fuel
; CHECK: left:
; CHECK-NEXT: add i64 {{.*}}, 1, !metering.fuel
; CHECK: join:
; CHECK-NOT: !metering.fuel
; CHECK: ret i32 %w

; An arm that costs nothing leaves nothing to ride, and the other arm keeps
; its own figures.
define i32 @empty_arm(i32 %x) {
entry:
  %c = icmp sgt i32 %x, 0
  br i1 %c, label %left, label %join
left:
  %l = mul i32 %x, 3
  br label %join
join:
  %v = phi i32 [ %x, %entry ], [ %l, %left ]
  ret i32 %v
}
; CHECK-LABEL: define i32 @empty_arm(
; CHECK: entry:
; CHECK-NEXT: add i64 0, 2, !metering.fuel
; CHECK: left:
; CHECK-NEXT: add i64 {{.*}}, 1, !metering.fuel
; CHECK-NOT: !metering.merged

; The branch leaves the loop through one arm: the arms lie in different
; loops, so neither rides (no figure moves into or out of a loop).
define void @loop_exit_arm(i32 %n, i32* %out) {
entry:
  br label %header
header:
  %i = phi i32 [ 0, %entry ], [ %next, %body ]
  %stop = icmp sge i32 %i, %n
  br i1 %stop, label %leave, label %body
body:
  %next = add i32 %i, 1
  store i32 %next, i32* %out
  br label %header
leave:
  store i32 %i, i32* %out
  ret void
}
; CHECK-LABEL: define void @loop_exit_arm(
; CHECK: leave:
; CHECK-NEXT: add i64 {{.*}}, 1, !metering.fuel
; CHECK-NOT: !metering.merged
; CHECK: ret void

; Nothing rides on an arm that rides: it runs after the branch on some runs
; only. left rides on entry; its own arms keep their figures.
define i32 @nested(i32 %x, i32 %y) {
entry:
  %c = icmp sgt i32 %x, 0
  br i1 %c, label %left, label %right
left:
  %d = icmp sgt i32 %y, 0
  br i1 %d, label %inner.a, label %inner.b
inner.a:
  %a = mul i32 %y, 3
  ret i32 %a
inner.b:
  %b = mul i32 %y, 5
  ret i32 %b
right:
  %r = sub i32 0, %x
  ret i32 %r
}
; CHECK-LABEL: define i32 @nested(
; CHECK: entry:
; CHECK-NEXT: add i64 0, 4, !metering.fuel
; CHECK: left:
; CHECK-NOT: !metering.fuel
; CHECK: !metering.merged
; CHECK: inner.a:
; CHECK-NEXT: add i64 {{.*}}, 1, !metering.fuel
; CHECK: inner.b:
; CHECK-NEXT: add i64 {{.*}}, 1, !metering.fuel
; CHECK: right:
; CHECK-NEXT: add i64 {{.*}}, -1, !metering.fuel

; diamond, likely_second, arm_calls, nested.
; STATS: 4 metering - Branch arms riding on their branch's metering, the other arm carrying the difference
