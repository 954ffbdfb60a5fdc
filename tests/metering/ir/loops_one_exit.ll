; A loop that calls nothing is charged where it is left: its blocks carry
; no metering, and the edge out of it adds the trips round the loop (read
; from the induction variable) times the cost of the blocks that run once
; per trip, plus those that ran on the trip that leaves, and folds their
; constants by the parity of those counts.
; RUN: %meter %s | FileCheck %s --check-prefixes=CHECK,DEFAULT
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s
; RUN: %meter-opts -metering-carry-offsets=false -metering-loops-at-exits=false %s | FileCheck %s --check-prefix=PER-BLOCK
; RUN: %meter-opts -metering-carry-offsets=false -metering-accumulate-in-registers=false %s | FileCheck %s --check-prefix=MEMORY

; The walk (7: load, icmp, zext, add, gep, icmp, br) runs trips + 1 times
; when it leaves: trips = (p - begin) / 4 back edges, then the last trip.
; The walk is the latch, so the exit reads the stepped pointer, %next =
; p + 4, which counts trips + 1 by itself: (next - begin) / 4 runs x 7,
; and the constant folds in when that count is odd.
define i64 @count_ones(i32* %begin, i32* %end) {
entry:
  %empty = icmp eq i32* %begin, %end
  br i1 %empty, label %done, label %walk
walk:
  %p = phi i32* [ %begin, %entry ], [ %next, %walk ]
  %sum = phi i64 [ 0, %entry ], [ %sum.next, %walk ]
  %v = load i32, i32* %p
  %one = icmp eq i32 %v, 1
  %inc = zext i1 %one to i64
  %sum.next = add i64 %sum, %inc
  %next = getelementptr inbounds i32, i32* %p, i64 1
  %more = icmp ne i32* %next, %end
  br i1 %more, label %walk, label %done
done:
  %r = phi i64 [ 0, %entry ], [ %sum.next, %walk ]
  ret i64 %r
}
; CHECK-LABEL: define i64 @count_ones(
; With offsets the entry (icmp, br: 2) carries nothing: its figures ride
; on the flush at the return, which takes them off as an offset.
; DEFAULT: entry:
; DEFAULT-NOT: !metering.fuel
; DEFAULT: br i1 %empty, label %metering.skip, label %walk, !metering.merged
; CHECK: walk:
; CHECK-NOT: !metering.fuel
; CHECK: br i1 %more, label %walk, label %metering.exit, !metering.at.exits
; CHECK: metering.exit:
; CHECK-NEXT: [[FROZEN:%.*]] = freeze i32* %next
; CHECK-NEXT: [[NOW:%.*]] = ptrtoint i32* [[FROZEN]] to i64
; CHECK-NEXT: [[START:%.*]] = ptrtoint i32* %begin to i64
; CHECK-NEXT: [[BYTES:%.*]] = sub i64 [[NOW]], [[START]]
; CHECK-NEXT: [[RUNS:%.*]] = udiv exact i64 [[BYTES]], 4
; CHECK-NEXT: [[COST:%.*]] = mul i64 [[RUNS]], 7
; CHECK-NEXT: [[ODD:%.*]] = and i64 [[RUNS]], 1
; CHECK-NEXT: [[FOLD:%.*]] = mul i64 [[ODD]], {{-?[1-9][0-9]*}}
; CHECK-NEXT: add i64 {{.*}}, [[COST]], !metering.fuel
; CHECK-NEXT: xor i64 {{.*}}, [[FOLD]], !metering.signature
; CHECK-NEXT: br label %done
; CHECK: done:
; CHECK-NOT: !metering.fuel
; DEFAULT: sub i64 %metering.fuel.pending.0, -2, !metering.flush
; CHECK: notail call void @__commit_tls()

; PER-BLOCK-LABEL: define i64 @count_ones(
; PER-BLOCK: walk:
; PER-BLOCK: add i64 {{.*}}, 7, !metering.fuel
; PER-BLOCK-NOT: metering.exit
; PER-BLOCK-NOT: !metering.at.exits
; PER-BLOCK: ret i64

; In memory the exit charge updates the thread-locals with the constant as
; it contributes (widened), as every block does there.
; MEMORY-LABEL: define i64 @count_ones(
; MEMORY: walk:
; MEMORY-NOT: @__thread_local_fuel_used
; MEMORY: metering.exit:
; MEMORY: [[TRIPS:%.*]] = udiv exact i64 {{%.*}}, 4
; MEMORY: mul i64 {{%.*}}, {{-?[1-9][0-9]*}}
; MEMORY: [[USED:%.*]] = load i64, i64* @__thread_local_fuel_used
; MEMORY-NEXT: add i64 [[USED]], {{%.*}}, !metering.fuel
; MEMORY: xor i64 {{%.*}}, {{%.*}}, !metering.signature
; MEMORY-NEXT: store i64 {{%.*}}, i64* @__thread_local_runtime_signature
