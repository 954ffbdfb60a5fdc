; A block that only jumps costs nothing and carries no metering; a function
; made only of such blocks still commits what its callers left pending.
; RUN: %meter %s | FileCheck %s --check-prefixes=CHECK,DEFAULT
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s --check-prefixes=CHECK,PLAIN

define void @only_returns() {
  ret void
}
; CHECK-LABEL: define void @only_returns(
; CHECK-NEXT: notail call void @__commit_tls()
; CHECK-NEXT: ret void

define void @jumps(i1 %c) {
entry:
  br label %hop
hop:
  br label %done
done:
  ret void
}
; CHECK-LABEL: define void @jumps(
; CHECK-NOT: metering.
; CHECK-NOT: @__thread_local
; CHECK: notail call void @__commit_tls()
; CHECK-NEXT: ret void
; CHECK-NEXT: }

; A conditional branch is work: the block costs 1.
define void @branches(i1 %c) {
entry:
  br i1 %c, label %a, label %b
a:
  br label %b
b:
  ret void
}
; CHECK-LABEL: define void @branches(
; CHECK: entry:
; PLAIN-NEXT: add i64 0, 1, !metering.fuel
; DEFAULT-NOT: !metering.fuel
; CHECK: a:
; CHECK-NOT: !metering.fuel
; CHECK: b:
; CHECK-NOT: !metering.fuel
; With offsets the entry's 1 rides on the flush at the return, whichever
; way the branch went (the skip edge's block stays empty).
; DEFAULT: add i64 {{%.*}}, 1, !metering.flush
; CHECK: ret void
; DEFAULT: metering.skip:
; DEFAULT-NEXT: br label %b
