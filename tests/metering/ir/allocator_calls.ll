; Every call of the imported allocator is accounted right before it, one
; relaxed atomic per step, in this order: allocation and reallocation add to
; the current usage (keeping the previous value), add to the total (only the
; growth for a reallocation), raise the peak to the previous value with a
; compare-and-store loop, then call; a release subtracts, then calls.
; On the product's options the accounting is the same, and the call of the
; allocator is no flush point: the figures go out at the return.
; RUN: %meter %s | FileCheck %s --check-prefixes=CHECK,DEFAULT
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s

declare i8* @host_allocate(i64, i64)
declare i8* @host_allocate_zeroed(i64, i64)
declare i8* @host_reallocate(i8*, i64, i64, i64)
declare void @host_release(i8*, i64, i64)

define i8* @allocate(i64 %n) {
  %p = call i8* @host_allocate(i64 %n, i64 8)
  ret i8* %p
}
; CHECK-LABEL: define i8* @allocate(
; DEFAULT-NOT: @__thread_local_fuel_used
; CHECK: [[PREV:%.*]] = atomicrmw add i64* @__curr_memory_usage, i64 %n monotonic
; CHECK-NEXT: atomicrmw add i64* @__total_memory_usage, i64 %n monotonic
; CHECK-NEXT: [[SEEN0:%.*]] = load atomic i64, i64* @__max_memory_usage monotonic
; CHECK-NEXT: br label %[[CHECK:[^ ,]+]],
; CHECK: [[CHECK]]:
; CHECK-NEXT: [[SEEN:%.*]] = phi i64 [ [[SEEN0]], {{.*}} ], [ [[OBSERVED:%.*]], %[[STORE:.*]] ]
; CHECK-NEXT: [[HIGHER:%.*]] = icmp sgt i64 [[PREV]], [[SEEN]]
; CHECK-NEXT: br i1 [[HIGHER]], label %[[STORE]], label %[[DONE:[^ ,]+]],
; CHECK: [[STORE]]:
; CHECK-NEXT: [[PAIR:%.*]] = cmpxchg i64* @__max_memory_usage, i64 [[SEEN]], i64 [[PREV]] monotonic monotonic
; CHECK-NEXT: [[OBSERVED]] = extractvalue { i64, i1 } [[PAIR]], 0
; CHECK-NEXT: [[STORED:%.*]] = extractvalue { i64, i1 } [[PAIR]], 1
; CHECK-NEXT: br i1 [[STORED]], label %[[DONE]], label %[[CHECK]]
; CHECK: [[DONE]]:
; CHECK-NOT: atomicrmw
; DEFAULT-NOT: @__thread_local_fuel_used
; CHECK: %p = call i8* @host_allocate(i64 %n, i64 8)
; DEFAULT-NEXT: load i64, i64* @__thread_local_fuel_used
; DEFAULT-NEXT: add i64 {{%.*}}, 1, !metering.flush
; DEFAULT: notail call void @__commit_tls()
; DEFAULT-NEXT: ret i8* %p

define i8* @allocate_zeroed(i64 %n) {
  %p = call i8* @host_allocate_zeroed(i64 %n, i64 16)
  ret i8* %p
}
; CHECK-LABEL: define i8* @allocate_zeroed(
; CHECK: [[PREV:%.*]] = atomicrmw add i64* @__curr_memory_usage, i64 %n monotonic
; CHECK-NEXT: atomicrmw add i64* @__total_memory_usage, i64 %n monotonic
; CHECK: cmpxchg i64* @__max_memory_usage, i64 {{.*}}, i64 [[PREV]] monotonic monotonic
; CHECK: %p = call i8* @host_allocate_zeroed(i64 %n, i64 16)

define i8* @reallocate(i8* %block, i64 %old, i64 %new) {
  %p = call i8* @host_reallocate(i8* %block, i64 %old, i64 8, i64 %new)
  ret i8* %p
}
; CHECK-LABEL: define i8* @reallocate(
; CHECK: [[CHANGE:%.*]] = sub i64 %new, %old
; CHECK-NEXT: [[PREV:%.*]] = atomicrmw add i64* @__curr_memory_usage, i64 [[CHANGE]] monotonic
; CHECK-NEXT: [[GROWS:%.*]] = icmp sgt i64 [[CHANGE]], 0
; CHECK-NEXT: [[GROWTH:%.*]] = select i1 [[GROWS]], i64 [[CHANGE]], i64 0
; CHECK-NEXT: atomicrmw add i64* @__total_memory_usage, i64 [[GROWTH]] monotonic
; CHECK-NEXT: load atomic i64, i64* @__max_memory_usage monotonic
; CHECK: cmpxchg i64* @__max_memory_usage, i64 {{.*}}, i64 [[PREV]] monotonic monotonic
; CHECK: %p = call i8* @host_reallocate(i8* %block, i64 %old, i64 8, i64 %new)

define void @release(i8* %block, i64 %n) {
  call void @host_release(i8* %block, i64 %n, i64 8)
  ret void
}
; CHECK-LABEL: define void @release(
; CHECK: [[MINUS:%.*]] = sub i64 0, %n
; CHECK-NEXT: atomicrmw add i64* @__curr_memory_usage, i64 [[MINUS]] monotonic
; CHECK-NOT: @__total_memory_usage
; CHECK-NOT: @__max_memory_usage
; CHECK: call void @host_release(i8* %block, i64 %n, i64 8)

; Other calls are not accounted.
declare void @host_allocation_failed(i64, i64)
define void @fails(i64 %n) {
  call void @host_allocation_failed(i64 %n, i64 8)
  unreachable
}
; CHECK-LABEL: define void @fails(
; CHECK-NOT: atomicrmw
; CHECK: call void @host_allocation_failed
