; Calls that cannot reach a commit keep the pending figures in registers:
; the imported allocator's entry points, called or invoked, and functions
; declared elsewhere as never calling back (nocallback) and never
; unwinding. Before every other call the figures so far go to the
; thread-locals. Each function below makes one call after its work: the
; figures reach the thread-locals after that call only when it is none of
; those that may commit.
; RUN: %meter %s | FileCheck %s

declare i8* @host_allocate(i64, i64)
declare void @host_release(i8*, i64, i64)
declare i64 @leaf(i64) nocallback nounwind
declare i64 @leaf_that_may_unwind(i64) nocallback
declare i64 @other(i64) nounwind
declare i32 @__metering_personality(...)

define i64 @leaf_defined_here(i64 %x) nocallback nounwind {
  %y = add i64 %x, 1
  ret i64 %y
}

define i64 @calls_leaf(i64 %x) {
  %a = add i64 %x, 3
  %b = call i64 @leaf(i64 %a)
  ret i64 %b
}
; CHECK-LABEL: define i64 @calls_leaf(
; CHECK-NOT: @__thread_local_fuel_used
; CHECK: %b = call i64 @leaf(
; CHECK-NEXT: load i64, i64* @__thread_local_fuel_used
; CHECK-NEXT: add i64 {{%.*}}, 2, !metering.flush

define i64 @calls_leaf_that_may_unwind(i64 %x) {
  %a = add i64 %x, 3
  %b = call i64 @leaf_that_may_unwind(i64 %a)
  ret i64 %b
}
; CHECK-LABEL: define i64 @calls_leaf_that_may_unwind(
; CHECK: load i64, i64* @__thread_local_fuel_used
; CHECK: %b = call i64 @leaf_that_may_unwind(

define i64 @calls_leaf_defined_here(i64 %x) {
  %a = add i64 %x, 3
  %b = call i64 @leaf_defined_here(i64 %a)
  ret i64 %b
}
; CHECK-LABEL: define i64 @calls_leaf_defined_here(
; CHECK: load i64, i64* @__thread_local_fuel_used
; CHECK: %b = call i64 @leaf_defined_here(

define i64 @calls_other(i64 %x) {
  %a = add i64 %x, 3
  %b = call i64 @other(i64 %a)
  ret i64 %b
}
; CHECK-LABEL: define i64 @calls_other(
; CHECK: load i64, i64* @__thread_local_fuel_used
; CHECK: %b = call i64 @other(

; The allocator's landing pad, never reached from it, would take the
; figures as they stand before the invoke.
define i8* @invokes_the_allocator(i64 %n) personality i32 (...)* @__metering_personality {
entry:
  %p = invoke i8* @host_allocate(i64 %n, i64 8) to label %done unwind label %cleanup
done:
  ret i8* %p
cleanup:
  %pad = landingpad { i8*, i32 } cleanup
  resume { i8*, i32 } %pad
}
; CHECK-LABEL: define i8* @invokes_the_allocator(
; CHECK-NOT: @__thread_local_fuel_used
; CHECK: invoke i8* @host_allocate(
; CHECK: done:
; CHECK: load i64, i64* @__thread_local_fuel_used

; A loop that releases one block per trip calls nothing that commits: it
; is charged at its exit, and its trips carry no metering.
define void @release_all(i8** %begin, i64 %n) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %next, %loop ]
  %slot = getelementptr inbounds i8*, i8** %begin, i64 %i
  %p = load i8*, i8** %slot
  call void @host_release(i8* %p, i64 4, i64 4)
  %next = add nuw i64 %i, 1
  %more = icmp ult i64 %next, %n
  br i1 %more, label %loop, label %done
done:
  ret void
}
; CHECK-LABEL: define void @release_all(
; CHECK: loop:
; CHECK-NOT: !metering.fuel
; CHECK-NOT: @__thread_local_fuel_used
; CHECK: call void @host_release(
; CHECK-NOT: @__thread_local_fuel_used
; CHECK: br i1 %more, label %loop, label %metering.exit, !metering.at.exits
; CHECK: metering.exit:
; CHECK-NEXT: [[RUNS_IN:%.*]] = phi i64 [ %next, %{{.*}} ]
; CHECK-NEXT: [[RUNS:%.*]] = freeze i64 [[RUNS_IN]]
; CHECK-NEXT: mul i64 [[RUNS]], {{[1-9][0-9]*}}
; CHECK: done:
; CHECK-NEXT: load i64, i64* @__thread_local_fuel_used
; CHECK: call void @__commit_tls()
