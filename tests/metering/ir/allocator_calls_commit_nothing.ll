; The imported allocator belongs to the host and never runs module code, so
; no commit can happen inside its calls: they are not flush points, and the
; pending figures stay where they are across them. The allocation-failure
; handler may unwind into the module's personality, which commits, so the
; figures are flushed before it, as before any other call. A loop whose only
; calls are allocator calls is metered where its blocks run (its calls need
; no credit), not at its exits.
; RUN: %meter %s | FileCheck %s

declare i8* @host_allocate(i64, i64)
declare void @host_release(i8*, i64, i64)
declare void @host_allocation_failed(i64, i64)
declare void @other()

define void @allocate_release(i64 %n) {
  %p = call i8* @host_allocate(i64 %n, i64 8)
  %fails = icmp eq i8* %p, null
  br i1 %fails, label %failed, label %done
failed:
  call void @host_allocation_failed(i64 %n, i64 8)
  unreachable
done:
  call void @host_release(i8* %p, i64 %n, i64 8)
  call void @other()
  ret void
}
; CHECK-LABEL: define void @allocate_release(
; CHECK-NOT: @__thread_local_fuel_used
; CHECK: %p = call i8* @host_allocate(i64 %n, i64 8)
; CHECK: failed:
; CHECK: store i64 {{.*}}, i64* @__thread_local_fuel_used
; CHECK: store i64 {{.*}}, i64* @__thread_local_runtime_signature
; CHECK-NEXT: call void @host_allocation_failed(i64 %n, i64 8)
; CHECK: done:
; CHECK-NOT: @__thread_local_fuel_used
; CHECK: call void @host_release(i8* %p, i64 %n, i64 8)
; CHECK-NEXT: load i64, i64* @__thread_local_fuel_used
; CHECK: store i64 {{.*}}, i64* @__thread_local_runtime_signature
; CHECK-NEXT: call void @other()
; CHECK-NEXT: notail call void @__commit_tls()

define void @release_all(i8** %blocks, i64 %count) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %next, %loop ]
  %slot = getelementptr inbounds i8*, i8** %blocks, i64 %i
  %block = load i8*, i8** %slot
  call void @host_release(i8* %block, i64 16, i64 8)
  %next = add nuw i64 %i, 1
  %more = icmp ult i64 %next, %count
  br i1 %more, label %loop, label %exit
exit:
  ret void
}
; CHECK-LABEL: define void @release_all(
; CHECK: loop:
; CHECK: add i64 %metering.fuel.pending.0, 6, !metering.fuel
; CHECK-NOT: @__thread_local_fuel_used
; CHECK: call void @host_release(i8* %block, i64 16, i64 8)
; CHECK-NOT: @__thread_local_fuel_used
; CHECK: br i1 %more, label %loop, label %exit
; CHECK-NOT: !metering.at.exits
; CHECK: exit:
; CHECK-NEXT: load i64, i64* @__thread_local_fuel_used
