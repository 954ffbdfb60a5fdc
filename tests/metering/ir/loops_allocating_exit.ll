; A loop whose exiting block calls the allocator is still charged at its
; exit. The memory accounting splits that block at the call (the raise of
; the peak is a loop of its own), so the exit charge's block is put on the
; edge before the accounting runs, and the edge it sits on is the one the
; loop leaves by, whether a value lives across the exit or not.
; RUN: %meter %s | FileCheck %s
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s
; Run: 1,000 trips of 4 units (the call, the add, the compare, the branch),
; the same fuel, signature and memory as metering every block in memory.
; RUN: %meter %s -o %t.default.ll
; RUN: %meter-opts %reference %s -o %t.reference.ll
; RUN: %clang %t.default.ll %run-probe -o %t.default
; RUN: %clang %t.reference.ll %run-probe -o %t.reference
; RUN: %t.reference 1000 0 > %t.reference.out
; RUN: %t.default 1000 0 > %t.default.out
; RUN: FileCheck %s --check-prefix=PROBE < %t.reference.out
; RUN: diff %t.reference.out %t.default.out
; RUN: %t.reference 1000 1 > %t.reference.live.out
; RUN: %t.default 1000 1 > %t.default.live.out
; RUN: FileCheck %s --check-prefix=PROBE-LIVE < %t.reference.live.out
; RUN: diff %t.reference.live.out %t.default.live.out

declare i8* @host_allocate(i64, i64)
declare void @host_release(i8*, i64, i64)

; No value lives across the exit.
define void @allocate_each(i64 %n) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %i.next, %loop ]
  %p = call i8* @host_allocate(i64 16, i64 8)
  %i.next = add nuw i64 %i, 1
  %more = icmp ult i64 %i.next, %n
  br i1 %more, label %loop, label %done
done:
  ret void
}
; CHECK-LABEL: define void @allocate_each(
; CHECK: loop:
; CHECK-NOT: !metering.fuel
; CHECK: metering.peak.done:
; CHECK-NOT: !metering.fuel
; CHECK: br i1 %more, label %loop, label %metering.exit
; CHECK: metering.exit:
; CHECK-NEXT: [[RUNS_IN:%.*]] = phi i64 [ %i.next, %{{.*}} ]
; CHECK-NEXT: [[RUNS:%.*]] = freeze i64 [[RUNS_IN]]
; CHECK-NEXT: [[COST:%.*]] = mul i64 [[RUNS]], 4
; CHECK: add i64 {{.*}}[[COST]], !metering.fuel
; CHECK: br label %done

; The count lives across the exit: the phi takes it from the charge's block.
define i64 @allocate_each_live(i64 %n) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %i.next, %loop ]
  %p = call i8* @host_allocate(i64 16, i64 8)
  %i.next = add nuw i64 %i, 1
  %more = icmp ult i64 %i.next, %n
  br i1 %more, label %loop, label %done
done:
  %r = phi i64 [ %i.next, %loop ]
  ret i64 %r
}
; CHECK-LABEL: define i64 @allocate_each_live(
; CHECK: br i1 %more, label %loop, label %metering.exit
; CHECK: metering.exit:
; CHECK: add i64 {{.*}}, !metering.fuel
; CHECK: br label %done
; CHECK: done:
; CHECK-NEXT: %r = phi i64 [ %i.next, %metering.exit ]

define i64 @probe(i64 %n, i64 %live) {
entry:
  %which = icmp eq i64 %live, 0
  br i1 %which, label %plain, label %with_value
plain:
  call void @allocate_each(i64 %n)
  ret i64 0
with_value:
  %r = call i64 @allocate_each_live(i64 %n)
  ret i64 %r
}
; PROBE: result 0 fuel 4003 signature {{[0-9]+}}
; PROBE-NEXT: memory current 16000 total 16000 peak 15984
; PROBE-LIVE: result 1000 fuel 4003 signature {{[0-9]+}}
; PROBE-LIVE-NEXT: memory current 16000 total 16000 peak 15984
