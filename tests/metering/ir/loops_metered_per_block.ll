; Where a loop's figures cannot be charged at its exits, its blocks keep
; their own metering: a walk with no counting induction variable gives
; no trip count; a narrow induction variable that may wrap round, or one
; whose even step loses the high bits, gives none exact; and a block that runs on some trips only is metered where it runs
; while the rest of the loop moves to the exits.
; RUN: %meter %s | FileCheck %s --check-prefixes=CHECK,DEFAULT
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s
; RUN: %meter-opts -metering-carry-offsets=false -stats -disable-output %s 2>&1 | FileCheck %s --check-prefix=STATS

%node = type { %node*, i64 }

define i64 @list_length(%node* %head) {
entry:
  %empty = icmp eq %node* %head, null
  br i1 %empty, label %done, label %walk
walk:
  %n = phi %node* [ %head, %entry ], [ %next, %walk ]
  %count = phi i64 [ 0, %entry ], [ %count.next, %walk ]
  %link = getelementptr inbounds %node, %node* %n, i64 0, i32 0
  %next = load %node*, %node** %link
  %count.next = add i64 %count, 1
  %more = icmp ne %node* %next, null
  br i1 %more, label %walk, label %done
done:
  %r = phi i64 [ 0, %entry ], [ %count.next, %walk ]
  ret i64 %r
}
; The count phi counts trips: a 64-bit counter with an odd step gives the
; trips modulo 2^64 even if it could wrap, which is all the fuel and the
; parity need, so this walk is charged at its exit after all.
; CHECK-LABEL: define i64 @list_length(
; With offsets the entry's figures ride on the flush at the return.
; DEFAULT: entry:
; DEFAULT-NOT: !metering.fuel
; DEFAULT: br i1 %empty, label %metering.skip, label %walk, !metering.merged
; CHECK: br i1 %more, label %walk, label %metering.exit, !metering.at.exits
; CHECK: metering.exit:
; CHECK-NEXT: [[COUNT_IN:%.*]] = phi i64 [ %count.next, %{{.*}} ]
; CHECK-NEXT: [[COUNT:%.*]] = freeze i64 [[COUNT_IN]]
; CHECK-NEXT: [[COST:%.*]] = mul i64 [[COUNT]], 5
; CHECK-NOT: add i64 [[COST]], 5
; CHECK: add i64 {{.*}}, [[COST]], !metering.fuel

define void @pointer_chase(%node* %head) {
entry:
  br label %walk
walk:
  %n = phi %node* [ %head, %entry ], [ %next, %walk ]
  %link = getelementptr inbounds %node, %node* %n, i64 0, i32 0
  %next = load %node*, %node** %link
  %more = icmp ne %node* %next, null
  br i1 %more, label %walk, label %done
done:
  ret void
}
; CHECK-LABEL: define void @pointer_chase(
; CHECK: walk:
; CHECK: add i64 {{.*}}, 4, !metering.fuel
; CHECK-NOT: !metering.at.exits
; CHECK: ret void

; i32 step 3 may wrap (even one step of an odd size needs 64 bits).
define void @may_wrap(i32 %n) {
entry:
  br label %walk
walk:
  %i = phi i32 [ 0, %entry ], [ %i.next, %walk ]
  %i.next = add i32 %i, 3
  %more = icmp ne i32 %i.next, %n
  br i1 %more, label %walk, label %done
done:
  ret void
}
; CHECK-LABEL: define void @may_wrap(
; CHECK: walk:
; CHECK: add i64 {{.*}}, 3, !metering.fuel
; CHECK-NOT: !metering.at.exits
; CHECK: ret void

; i64 step 2 without a no-wrap guarantee: the trips modulo 2^63 only.
define void @even_step_may_wrap(i64 %n) {
entry:
  br label %walk
walk:
  %i = phi i64 [ 0, %entry ], [ %i.next, %walk ]
  %i.next = add i64 %i, 2
  %more = icmp ne i64 %i.next, %n
  br i1 %more, label %walk, label %done
done:
  ret void
}
; CHECK-LABEL: define void @even_step_may_wrap(
; CHECK: walk:
; CHECK: add i64 {{.*}}, 3, !metering.fuel
; CHECK-NOT: !metering.at.exits
; CHECK: ret void

; i64 step 3 without a no-wrap guarantee: the trips are the distance times
; the inverse of 3 modulo 2^64.
define void @odd_step_may_wrap(i64 %n) {
entry:
  br label %walk
walk:
  %i = phi i64 [ 0, %entry ], [ %i.next, %walk ]
  %i.next = add i64 %i, 3
  %more = icmp ne i64 %i.next, %n
  br i1 %more, label %walk, label %done
done:
  ret void
}
; CHECK-LABEL: define void @odd_step_may_wrap(
; CHECK: metering.exit:
; CHECK-NEXT: [[I_IN:%.*]] = phi i64 [ %i.next, %{{.*}} ]
; CHECK-NEXT: [[I:%.*]] = freeze i64 [[I_IN]]
; CHECK-NEXT: [[RUNS:%.*]] = mul i64 [[I]], -6148914691236517205
; CHECK-NEXT: [[COST:%.*]] = mul i64 [[RUNS]], 3
; CHECK-NOT: add i64 [[COST]], 3
; CHECK: add i64 {{.*}}, [[COST]], !metering.fuel

; body (3: load, icmp, br) and latch (3) run on
; every trip; bump (1) on some.
define i64 @count_zeros(i32* %begin, i32* %end) {
entry:
  br label %body
body:
  %p = phi i32* [ %begin, %entry ], [ %next, %latch ]
  %zeros = phi i64 [ 0, %entry ], [ %zeros.next, %latch ]
  %v = load i32, i32* %p
  %zero = icmp eq i32 %v, 0
  br i1 %zero, label %bump, label %latch
bump:
  %z = add i64 %zeros, 1
  br label %latch
latch:
  %zeros.next = phi i64 [ %zeros, %body ], [ %z, %bump ]
  %next = getelementptr inbounds i32, i32* %p, i64 1
  %more = icmp ne i32* %next, %end
  br i1 %more, label %body, label %done
done:
  ret i64 %zeros.next
}
; CHECK-LABEL: define i64 @count_zeros(
; CHECK: body:
; CHECK-NOT: !metering.fuel
; CHECK: !metering.at.exits
; CHECK: bump:
; CHECK-NEXT: add i64 {{.*}}, 1, !metering.fuel
; CHECK: latch:
; CHECK-NOT: !metering.fuel
; CHECK: br i1 %more, label %body, label %metering.exit, !metering.at.exits
; CHECK: metering.exit:
; CHECK-NEXT: freeze i32* %next
; CHECK: [[RUNS:%.*]] = udiv exact i64 {{%.*}}, 4
; CHECK-NEXT: [[COST:%.*]] = mul i64 [[RUNS]], 6
; CHECK-NOT: add i64 [[COST]], 6
; CHECK: add i64 {{.*}}, [[COST]], !metering.fuel

; Three loops moved to their exits (list_length, odd_step_may_wrap,
; count_zeros) with one block each, and count_zeros' latch; five blocks metered
; where they run (three loop bodies, list_length's entry, bump).
; STATS-DAG: 3 metering - Loops metered at their exits
; STATS-DAG: 4 metering - Blocks charged at the exits of their loop
; STATS-DAG: 5 metering - Blocks metered where they run
