; A musttail call would end the function without its commit: a build error
; that names the function.
; RUN: not %meter %s -o /dev/null 2>&1 | FileCheck %s

declare i32 @next(i32)

define i32 @forward(i32 %x) {
  %r = musttail call i32 @next(i32 %x)
  ret i32 %r
}
; CHECK: error: metering: 'forward' ends in a musttail call
