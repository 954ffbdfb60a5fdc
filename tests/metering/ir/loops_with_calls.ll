; A call inside a loop charged at its exits may read the pending figures:
; before it, the loop's figures so far (the trips taken, and the blocks
; that ran on this trip before the call) go to the thread-locals with the
; rest of the pending figures; after it they stay pending as a credit
; (fuel subtracted, constants folded again), which the exit's charge or
; the next call's cancels. Metering in memory has no room for the credit:
; there such a loop is metered block by block.
; RUN: %meter %s | FileCheck %s --check-prefix=DEFAULT
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s
; RUN: %meter-opts -metering-carry-offsets=false -metering-accumulate-in-registers=false %s | FileCheck %s --check-prefix=MEMORY

declare void @grow(i64*)

; walk (8) and latch (3) run on every trip: 11 per trip. At the call, walk
; has run on this trip and latch has not: + 8; at the exit both: + 11.
; push (3) and grow (1) run on some trips and keep their own metering.
define void @lose(i32* %begin, i32* %end, i8* %counts, i64* %list) {
entry:
  %empty = icmp eq i32* %begin, %end
  br i1 %empty, label %done, label %walk
walk:
  %p = phi i32* [ %begin, %entry ], [ %next, %latch ]
  %c = load i32, i32* %p
  %ci = zext i32 %c to i64
  %slot = getelementptr inbounds i8, i8* %counts, i64 %ci
  %old = load i8, i8* %slot
  %new = add i8 %old, -1
  store i8 %new, i8* %slot
  %zero = icmp eq i8 %new, 0
  br i1 %zero, label %push, label %latch
push:
  %full = load i64, i64* %list
  %is_full = icmp eq i64 %full, 0
  br i1 %is_full, label %grow, label %latch
grow:
  call void @grow(i64* %list)
  br label %latch
latch:
  %next = getelementptr inbounds i32, i32* %p, i64 1
  %more = icmp ne i32* %next, %end
  br i1 %more, label %walk, label %done
done:
  ret void
}
; CHECK-LABEL: define void @lose(
; CHECK: walk:
; CHECK-NOT: !metering.fuel
; CHECK: br i1 %zero, label %push, label %latch, !metering.at.exits
; CHECK: push:
; CHECK-NEXT: add i64 %metering.fuel.pending.0, 3, !metering.fuel
; CHECK: grow:
; CHECK-NEXT: [[GROW:%.*]] = add i64 {{%.*}}, 1, !metering.fuel
; CHECK-NEXT: [[GROWS:%.*]] = xor i64 {{%.*}}, {{-?[0-9]+}}, !metering.signature
; CHECK: [[TRIPS:%.*]] = udiv exact i64 {{%.*}}, 4
; CHECK-NEXT: [[ROUND:%.*]] = mul i64 [[TRIPS]], 11
; CHECK-NEXT: [[SO_FAR:%.*]] = add i64 [[ROUND]], 8
; CHECK: [[SO_FAR_PART:%.*]] = mul i64 {{%.*}}, {{-?[1-9][0-9]*}}
; CHECK-NEXT: [[SO_FAR_SIGNATURE:%.*]] = xor i64 [[SO_FAR_PART]], {{-?[1-9][0-9]*}}
; CHECK-NEXT: [[OUT:%.*]] = add i64 [[GROW]], [[SO_FAR]], !metering.flush
; CHECK-NEXT: [[OUTS:%.*]] = xor i64 [[GROWS]], [[SO_FAR_SIGNATURE]], !metering.flush
; CHECK-NEXT: [[CREDIT:%.*]] = sub i64 0, [[SO_FAR]]
; CHECK-NEXT: [[USED:%.*]] = load i64, i64* @__thread_local_fuel_used
; CHECK-NEXT: add i64 [[USED]], [[OUT]], !metering.flush
; CHECK: call void @grow(i64* %list)
; CHECK: latch:
; CHECK-NEXT: phi i64 [ [[SO_FAR_SIGNATURE]], %grow ]
; CHECK-NEXT: phi i64 [ [[CREDIT]], %grow ]
; CHECK: br i1 %more, label %walk, label %metering.exit, !metering.at.exits
; The exit from the latch reads the stepped pointer: (trips + 1) x 11.
; CHECK: metering.exit:
; CHECK-NEXT: freeze i32* %next
; CHECK: [[RUNS:%.*]] = udiv exact i64 {{%.*}}, 4
; CHECK-NEXT: [[COST2:%.*]] = mul i64 [[RUNS]], 11
; CHECK-NOT: add i64 [[COST2]], 11
; CHECK: add i64 {{.*}}, [[COST2]], !metering.fuel

; With offsets the same charges: before the call the trips so far x 11 + 8
; go out with the rest, and stay pending as a credit; the exit charges
; (trips + 1) x 11. push's figures ride on the edge that skips grow.
; DEFAULT-LABEL: define void @lose(
; DEFAULT: walk:
; DEFAULT-NOT: !metering.fuel
; DEFAULT: br i1 %zero, label %push, label %metering.skip1, !metering.at.exits
; DEFAULT: grow:
; DEFAULT: [[TRIPS:%.*]] = udiv exact i64 {{%.*}}, 4
; DEFAULT-NEXT: [[ROUND:%.*]] = mul i64 [[TRIPS]], 11
; DEFAULT-NEXT: [[SO_FAR:%.*]] = add i64 [[ROUND]], 8
; DEFAULT: add i64 %metering.fuel.pending.0, [[SO_FAR]], !metering.flush
; DEFAULT: [[CREDIT:%.*]] = sub i64 {{-?[0-9]+}}, [[SO_FAR]]
; DEFAULT: call void @grow(i64* %list)
; DEFAULT: latch:
; DEFAULT: phi i64 [ [[CREDIT]], %grow ]
; DEFAULT: br i1 %more, label %walk, label %metering.exit, !metering.at.exits
; DEFAULT: metering.exit:
; DEFAULT-NEXT: freeze i32* %next
; DEFAULT: [[RUNS:%.*]] = udiv exact i64 {{%.*}}, 4
; DEFAULT-NEXT: [[COST:%.*]] = mul i64 [[RUNS]], 11
; DEFAULT-NOT: add i64 [[COST]], 11
; DEFAULT: add i64 %metering.fuel.pending.1, [[COST]], !metering.fuel
; DEFAULT: metering.skip2:
; DEFAULT-NEXT: add i64 %metering.fuel.pending.0, 3, !metering.fuel

; MEMORY-LABEL: define void @lose(
; MEMORY: walk:
; MEMORY: add i64 {{%.*}}, 8, !metering.fuel
; MEMORY-NOT: !metering.at.exits
; MEMORY: ret void

; The pointer's two increments (one on each path through the trip) meet in
; a phi at the latch, which scalar evolution does not follow; both are
; inbounds steps of 4 from the header phi, so the trips are still read from
; it. walk (11) is charged per trip; step (3) and batch (4) run on some
; trips only and keep their metering.
declare void @flush(i64)

define void @batched(i32* %begin, i32* %end, i8* %counts) {
entry:
  br label %walk
walk:
  %p = phi i32* [ %begin, %entry ], [ %p.next, %latch ]
  %n = phi i64 [ 0, %entry ], [ %n.next, %latch ]
  %c = load i32, i32* %p
  %ci = zext i32 %c to i64
  %slot = getelementptr inbounds i8, i8* %counts, i64 %ci
  %old = load i8, i8* %slot
  %new = add i8 %old, -1
  store i8 %new, i8* %slot
  %z = icmp eq i8 %new, 0
  %zi = zext i1 %z to i64
  %n1 = add i64 %n, %zi
  %full = icmp eq i64 %n1, 16
  br i1 %full, label %batch, label %step
step:
  %a = getelementptr inbounds i32, i32* %p, i64 1
  %done1 = icmp eq i32* %a, %end
  br i1 %done1, label %exit, label %latch
batch:
  call void @flush(i64 %n1)
  %b = getelementptr inbounds i32, i32* %p, i64 1
  %done2 = icmp eq i32* %b, %end
  br i1 %done2, label %exit, label %latch
latch:
  %p.next = phi i32* [ %a, %step ], [ %b, %batch ]
  %n.next = phi i64 [ %n1, %step ], [ 0, %batch ]
  br label %walk
exit:
  ret void
}
; CHECK-LABEL: define void @batched(
; CHECK: walk:
; CHECK-NOT: !metering.fuel
; CHECK: br i1 %full, label %batch, label %step, !metering.at.exits
; CHECK: step:
; CHECK-NEXT: add i64 %metering.fuel.pending.0, 3, !metering.fuel
; CHECK: batch:
; CHECK-NEXT: add i64 %metering.fuel.pending.0, 4, !metering.fuel
; CHECK: [[TRIPS:%.*]] = udiv exact i64 {{%.*}}, 4
; CHECK-NEXT: [[ROUND:%.*]] = mul i64 [[TRIPS]], 11
; CHECK-NEXT: add i64 [[ROUND]], 11
; CHECK: call void @flush(i64 %n1)
; CHECK: metering.exit:
; CHECK: [[TRIPS2:%.*]] = udiv exact i64 {{%.*}}, 4
; CHECK-NEXT: [[ROUND2:%.*]] = mul i64 [[TRIPS2]], 11
; CHECK-NEXT: add i64 [[ROUND2]], 11

; DEFAULT-LABEL: define void @batched(
; DEFAULT: walk:
; DEFAULT-NOT: !metering.fuel
; DEFAULT: br i1 %full, label %batch, label %step, !metering.at.exits
; DEFAULT: batch:
; DEFAULT: [[TRIPS:%.*]] = udiv exact i64 {{%.*}}, 4
; DEFAULT-NEXT: [[ROUND:%.*]] = mul i64 [[TRIPS]], 11
; DEFAULT-NEXT: add i64 [[ROUND]], 11
; DEFAULT: call void @flush(i64 %n1)
; DEFAULT: metering.exit:
; DEFAULT: [[TRIPS2:%.*]] = udiv exact i64 {{%.*}}, 4
; DEFAULT-NEXT: [[ROUND2:%.*]] = mul i64 [[TRIPS2]], 11
; DEFAULT-NEXT: add i64 [[ROUND2]], 11
; DEFAULT: metering.skip:
; DEFAULT-NEXT: add i64 %metering.fuel.pending.0, 3, !metering.fuel

; A pointer whose meeting increments differ is no trip counter.
define void @uneven(i32* %begin, i32* %end, i1 %twice) {
entry:
  br label %walk
walk:
  %p = phi i32* [ %begin, %entry ], [ %p.next, %latch ]
  %v = load i32, i32* %p
  br i1 %twice, label %two, label %one
one:
  %a = getelementptr inbounds i32, i32* %p, i64 1
  br label %latch
two:
  %b = getelementptr inbounds i32, i32* %p, i64 2
  br label %latch
latch:
  %p.next = phi i32* [ %a, %one ], [ %b, %two ]
  %more = icmp ult i32* %p.next, %end
  br i1 %more, label %walk, label %exit
exit:
  ret void
}
; Without offsets each block is metered where it runs: walk (2: load, br),
; the arms one and two (1: gep), the latch (2: icmp, br).
; CHECK-LABEL: define void @uneven(
; CHECK: walk:
; CHECK: add i64 {{.*}}, 2, !metering.fuel
; CHECK: one:
; CHECK-NEXT: add i64 {{.*}}, 1, !metering.fuel
; CHECK: two:
; CHECK-NEXT: add i64 {{.*}}, 1, !metering.fuel
; CHECK: latch:
; CHECK: add i64 {{.*}}, 2, !metering.fuel
; CHECK-NOT: !metering.at.exits
; CHECK: ret void
; With offsets each arm closes a cycle of the loop and carries a whole
; trip: walk (2), its own gep (1), the latch (2).
; DEFAULT-LABEL: define void @uneven(
; DEFAULT: walk:
; DEFAULT-NOT: !metering.fuel
; DEFAULT: one:
; DEFAULT-NEXT: add i64 %metering.fuel.pending.0, 5, !metering.fuel
; DEFAULT: two:
; DEFAULT-NEXT: add i64 %metering.fuel.pending.0, 5, !metering.fuel
; DEFAULT-NOT: !metering.at.exits
; DEFAULT: ret void
