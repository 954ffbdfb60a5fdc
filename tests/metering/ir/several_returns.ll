; Every return commits, right before the ret and after the pending figures
; reach the thread-locals (the pending signature widened on the way); nothing
; else commits.
; RUN: %meter %s | FileCheck %s --check-prefix=DEFAULT
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s
; RUN: %meter-opts -metering-carry-offsets=false -metering-accumulate-in-registers=false %s | FileCheck %s --check-prefix=MEMORY

define i32 @pick(i1 %which) {
entry:
  br i1 %which, label %left, label %right
left:
  %l = add i32 1, 2
  ret i32 %l
right:
  ret i32 7
}

; CHECK-LABEL: define i32 @pick(
; CHECK: entry:
; CHECK-NEXT: add i64 0, 1, !metering.fuel
; CHECK-NEXT: xor i64 0, {{-?[0-9]+}}, !metering.signature
; CHECK-NEXT: br i1 %which
; CHECK: left:
; CHECK-NEXT: [[F:%.*]] = add i64 {{.*}}, 1, !metering.fuel
; CHECK-NEXT: [[S:%.*]] = xor i64 {{.*}}, !metering.signature
; CHECK-NEXT: %l = add i32 1, 2
; CHECK-NEXT: [[T:%.*]] = load i64, i64* @__thread_local_fuel_used, align 8, !tbaa
; CHECK-NEXT: add i64 [[T]], [[F]]
; CHECK-NEXT: store i64 {{.*}} @__thread_local_fuel_used
; CHECK-NEXT: [[A:%.*]] = call i64 @llvm.fshl.i64(i64 [[S]], i64 [[S]], i64 {{[0-9]+}}), !metering.flush
; CHECK-NEXT: [[B:%.*]] = call i64 @llvm.fshl.i64(i64 [[S]], i64 [[S]], i64 {{[0-9]+}}), !metering.flush
; CHECK-NEXT: [[P:%.*]] = xor i64 [[S]], [[A]], !metering.flush
; CHECK-NEXT: [[W:%.*]] = xor i64 [[P]], [[B]], !metering.flush
; CHECK-NEXT: [[U:%.*]] = load i64, i64* @__thread_local_runtime_signature
; CHECK-NEXT: xor i64 [[U]], [[W]]
; CHECK-NEXT: store i64 {{.*}} @__thread_local_runtime_signature
; CHECK-NEXT: notail call void @__commit_tls()
; CHECK-NEXT: ret i32 %l
; The block that only returns costs nothing but still flushes what the
; entry block left pending, and commits.
; CHECK: right:
; CHECK-NOT: !metering.fuel
; CHECK: store i64 {{.*}} @__thread_local_runtime_signature
; CHECK-NEXT: notail call void @__commit_tls()
; CHECK-NEXT: ret i32 7
; CHECK-NOT: __commit_tls
; CHECK: }

; MEMORY-LABEL: define i32 @pick(
; MEMORY: entry:
; MEMORY-NEXT: load i64, i64* @__thread_local_fuel_used
; MEMORY-NEXT: add i64 {{.*}}, 1, !metering.fuel
; MEMORY-NEXT: store i64
; MEMORY-NEXT: load i64, i64* @__thread_local_runtime_signature
; MEMORY-NEXT: xor i64 {{.*}}, !metering.signature
; MEMORY-NEXT: store i64
; MEMORY-NEXT: br i1
; MEMORY: left:
; MEMORY: %l = add i32 1, 2
; MEMORY-NEXT: notail call void @__commit_tls()
; MEMORY-NEXT: ret i32 %l
; MEMORY: right:
; MEMORY-NEXT: notail call void @__commit_tls()
; MEMORY-NEXT: ret i32 7

; With offsets no block adds anything where it runs: each return's flush
; adds the constant figures of its path (entry and left: 2; entry and
; right: 1), folded, then commits.
; DEFAULT-LABEL: define i32 @pick(
; DEFAULT-NOT: !metering.fuel
; DEFAULT: left:
; DEFAULT-NEXT: %l = add i32 1, 2
; DEFAULT-NEXT: [[T:%.*]] = load i64, i64* @__thread_local_fuel_used
; DEFAULT-NEXT: add i64 [[T]], 2, !metering.flush
; DEFAULT-NEXT: store i64 {{.*}} @__thread_local_fuel_used
; DEFAULT-NEXT: [[U:%.*]] = load i64, i64* @__thread_local_runtime_signature
; DEFAULT-NEXT: xor i64 [[U]], {{-?[1-9][0-9]*}}, !metering.flush
; DEFAULT-NEXT: store i64 {{.*}} @__thread_local_runtime_signature
; DEFAULT-NEXT: notail call void @__commit_tls()
; DEFAULT-NEXT: ret i32 %l
; DEFAULT: right:
; DEFAULT-NEXT: [[T2:%.*]] = load i64, i64* @__thread_local_fuel_used
; DEFAULT-NEXT: add i64 [[T2]], 1, !metering.flush
; DEFAULT: notail call void @__commit_tls()
; DEFAULT-NEXT: ret i32 7
; DEFAULT-NOT: __commit_tls
; DEFAULT: }
