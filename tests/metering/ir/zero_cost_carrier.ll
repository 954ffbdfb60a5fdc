; A block that does no work (it only jumps) carries no metering and has no
; constant of its own in the signature, in every form of the pass: the body
; of a loop at -O0, which only jumps to the step, leaves the step to carry
; its own figures (or the offsets to carry them). The loop is
;   void a(uint64_t b, uint64_t c) { for (uint64_t d = b; d; d += c) ; }
; as clang emits it at -O0, run as a(10, -2): 5 trips. (Merging the step
; into the body once added the body's constant too: fuel exact, signature
; wrong.)
; RUN: %meter-opts -metering-carry-offsets=false %s | FileCheck %s
; Run: every configuration gives the figures of every block metered in memory.
; RUN: %meter-opts %reference %s -o %t.reference.ll
; RUN: %clang %t.reference.ll %run-probe -o %t.reference
; RUN: %t.reference 10 -2 > %t.reference.out
; RUN: FileCheck %s --check-prefix=PROBE < %t.reference.out
; RUN: %meter-opts -metering-carry-offsets=false %s -o %t.registers.ll
; RUN: %clang %t.registers.ll %run-probe -o %t.registers
; RUN: %t.registers 10 -2 > %t.registers.out
; RUN: diff %t.reference.out %t.registers.out
; RUN: %meter %s -o %t.default.ll
; RUN: %clang %t.default.ll %run-probe -o %t.default
; RUN: %t.default 10 -2 > %t.default.out
; RUN: diff %t.reference.out %t.default.out

define void @a(i64 %b, i64 %c) {
entry:
  %b.addr = alloca i64, align 8
  %c.addr = alloca i64, align 8
  %d = alloca i64, align 8
  store i64 %b, i64* %b.addr, align 8
  store i64 %c, i64* %c.addr, align 8
  %0 = load i64, i64* %b.addr, align 8
  store i64 %0, i64* %d, align 8
  br label %for.cond
for.cond:
  %1 = load i64, i64* %d, align 8
  %tobool = icmp ne i64 %1, 0
  br i1 %tobool, label %for.body, label %for.end
for.body:
  br label %for.inc
for.inc:
  %2 = load i64, i64* %c.addr, align 8
  %3 = load i64, i64* %d, align 8
  %add = add i64 %3, %2
  store i64 %add, i64* %d, align 8
  br label %for.cond
for.end:
  ret void
}
; CHECK-LABEL: define void @a(
; CHECK: for.body:
; CHECK-NOT: !metering
; CHECK: br label %for.inc
; CHECK: for.inc:
; CHECK-NEXT: add i64 {{.*}}, 4, !metering.fuel
; CHECK-NEXT: xor i64 {{.*}}, {{-?[1-9][0-9]*}}, !metering.signature
; CHECK: br label %for.cond

define i64 @probe(i64 %b, i64 %c) {
  call void @a(i64 %b, i64 %c)
  ret i64 0
}
; Entry 7 (the 3 allocas count), the test 3 per run (6 runs), the step 4 per
; trip (5 trips), the call 1.
; PROBE: result 0 fuel 46 signature {{[0-9]+}}
