; A call in a returning block loses its tail marker: it must come back to
; this function, which commits after it.
; RUN: %meter %s | FileCheck %s

declare i32 @next(i32)

define i32 @forward(i32 %x) {
  %r = tail call i32 @next(i32 %x)
  ret i32 %r
}
; CHECK-LABEL: define i32 @forward(
; CHECK-NOT: tail call i32 @next
; CHECK: %r = call i32 @next(i32 %x)
; CHECK-NEXT: notail call void @__commit_tls()
; CHECK-NEXT: ret i32 %r
