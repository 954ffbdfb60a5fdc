; An exit taken from the latch reads the induction after the trip's step,
; the phi's value from the latch, which counts the trips + 1 runs of the
; loop's blocks by itself: the charge is runs x cost, with the constants
; folded when runs is odd, and nothing subtracted or added. Only a step
; that cannot wrap is read so (an inbounds pointer step, an add nuw going
; up or nsw either way, any add of a 64-bit counter with an odd step);
; otherwise the exit reads the phi, as an exit from another block does
; (loops_several_exits.ll, loops_with_calls.ll).
; The code generator's strength reduction must not turn a charge back into
; a counter stepped on every trip: the frozen count survives up to it.
; RUN: %meter %s | FileCheck %s
; RUN: %meter %s | llc -O2 -stop-after=loop-reduce -o - | FileCheck %s --check-prefix=CODEGEN

; body (5: load, add, add, icmp, br) once per trip; i counts up by 2 with nuw.
define i32 @sum_even(i32* %a, i32 %n) {
entry:
  br label %body
body:
  %i = phi i32 [ 0, %entry ], [ %i.next, %body ]
  %s = phi i32 [ 0, %entry ], [ %s.next, %body ]
  %at = getelementptr inbounds i32, i32* %a, i32 %i
  %v = load i32, i32* %at
  %s.next = add i32 %s, %v
  %i.next = add nuw i32 %i, 2
  %more = icmp ult i32 %i.next, %n
  br i1 %more, label %body, label %done
done:
  ret i32 %s.next
}
; CHECK-LABEL: define i32 @sum_even(
; CHECK: metering.exit:
; CHECK-NEXT: [[NOW_IN:%.*]] = phi i32 [ %i.next, %{{.*}} ]
; CHECK-NEXT: [[NOW:%.*]] = freeze i32 [[NOW_IN]]
; CHECK-NEXT: [[WIDE:%.*]] = zext i32 [[NOW]] to i64
; CHECK-NEXT: [[RUNS:%.*]] = udiv exact i64 [[WIDE]], 2
; CHECK-NEXT: [[COST:%.*]] = mul i64 [[RUNS]], 6
; CHECK-NEXT: [[ODD:%.*]] = and i64 [[RUNS]], 1
; CHECK-NEXT: [[FOLD:%.*]] = mul i64 [[ODD]], {{-?[1-9][0-9]*}}
; CHECK-NEXT: add i64 0, [[COST]], !metering.fuel
; CHECK-NEXT: xor i64 0, [[FOLD]], !metering.signature
; CODEGEN-LABEL: define i32 @sum_even(
; CODEGEN-NOT: %lsr.iv{{[0-9]*}}, 6
; CODEGEN: freeze i32 %metering.trips
; CODEGEN-LABEL: define void @clear_down(

; Counting down with nsw from %n: runs = n - i.next.
define void @clear_down(i8* %a, i32 %n) {
entry:
  br label %body
body:
  %i = phi i32 [ %n, %entry ], [ %i.next, %body ]
  %at = getelementptr inbounds i8, i8* %a, i32 %i
  store i8 0, i8* %at
  %i.next = add nsw i32 %i, -1
  %more = icmp sgt i32 %i.next, 0
  br i1 %more, label %body, label %done
done:
  ret void
}
; CHECK-LABEL: define void @clear_down(
; CHECK: metering.exit:
; CHECK-NEXT: [[NOW_IN:%.*]] = phi i32 [ %i.next, %{{.*}} ]
; CHECK-NEXT: [[NOW:%.*]] = freeze i32 [[NOW_IN]]
; CHECK-NEXT: [[DOWN:%.*]] = sub i32 %n, [[NOW]]
; CHECK-NEXT: [[RUNS:%.*]] = zext i32 [[DOWN]] to i64
; CHECK-NEXT: mul i64 [[RUNS]], 5

; The counter %i is stepped with nuw but the latch tests the pointer: on
; the trip that leaves, %i.next could be the poison of a wrapped add that
; nothing reads, so the exit reads the phi and adds the last trip.
define i64 @count_pairs(i64* %begin, i64* %end) {
entry:
  br label %body
body:
  %p = phi i64* [ %begin, %entry ], [ %p.next, %body ]
  %i = phi i64 [ 0, %entry ], [ %i.next, %body ]
  %i.next = add nuw i64 %i, 1
  %p.next = getelementptr inbounds i64, i64* %p, i64 2
  %more = icmp ne i64* %p.next, %end
  br i1 %more, label %body, label %done
done:
  ret i64 %i.next
}
; CHECK-LABEL: define i64 @count_pairs(
; CHECK: metering.exit:
; CHECK-NEXT: [[NOW_IN:%.*]] = phi i64 [ %i, %{{.*}} ]
; CHECK-NEXT: [[NOW:%.*]] = freeze i64 [[NOW_IN]]
; CHECK-NEXT: [[ROUND:%.*]] = mul i64 [[NOW]], 4
; CHECK-NEXT: add i64 [[ROUND]], 4

; A walk from the start of an array to its end, the end made before the
; loop as the start stepped inbounds by the length: where the latch leaves
; because the stepped pointer reached the end, the length counts the runs,
; and the charge reads it instead of the distance the pointer went.
; body (5: load, add, getelementptr, icmp, br) once per trip.
define i64 @sum_array(i64* %data, i64 %n) {
entry:
  %end = getelementptr inbounds i64, i64* %data, i64 %n
  %empty = icmp eq i64 %n, 0
  br i1 %empty, label %done, label %body
body:
  %p = phi i64* [ %data, %entry ], [ %p.next, %body ]
  %s = phi i64 [ 0, %entry ], [ %s.next, %body ]
  %v = load i64, i64* %p
  %s.next = add i64 %s, %v
  %p.next = getelementptr inbounds i64, i64* %p, i64 1
  %at.end = icmp eq i64* %p.next, %end
  br i1 %at.end, label %done, label %body
done:
  %r = phi i64 [ 0, %entry ], [ %s.next, %body ]
  ret i64 %r
}
; CHECK-LABEL: define i64 @sum_array(
; CHECK: metering.exit:
; CHECK-NEXT: [[COST:%.*]] = mul i64 %n, 5
; CHECK-NEXT: [[ODD:%.*]] = and i64 %n, 1
; CHECK-NEXT: [[FOLD:%.*]] = mul i64 [[ODD]], {{-?[1-9][0-9]*}}
; CHECK-NEXT: add i64 {{.*}}, [[COST]], !metering.fuel

; The same with a 32-bit length, which the address takes sign-extended,
; and the test written the other way round (ne, staying on true).
define void @clear_words(i32* %a, i32 %n) {
entry:
  %end = getelementptr inbounds i32, i32* %a, i32 %n
  %empty = icmp slt i32 %n, 1
  br i1 %empty, label %done, label %body
body:
  %p = phi i32* [ %a, %entry ], [ %p.next, %body ]
  store i32 0, i32* %p
  %p.next = getelementptr inbounds i32, i32* %p, i64 1
  %more = icmp ne i32* %end, %p.next
  br i1 %more, label %body, label %done
done:
  ret void
}
; CHECK-LABEL: define void @clear_words(
; CHECK: metering.exit:
; CHECK-NEXT: [[RUNS:%.*]] = sext i32 %n to i64
; CHECK-NEXT: mul i64 [[RUNS]], 4

; Ends the count cannot be read from, each charged by the distance:
; an end given by the caller, an end in bytes for a walk of 8-byte steps,
; and an end made without inbounds (whose offset may wrap).
define void @clear_to(i64* %a, i64* %end) {
entry:
  br label %body
body:
  %p = phi i64* [ %a, %entry ], [ %p.next, %body ]
  store i64 0, i64* %p
  %p.next = getelementptr inbounds i64, i64* %p, i64 1
  %at.end = icmp eq i64* %p.next, %end
  br i1 %at.end, label %done, label %body
done:
  ret void
}
; CHECK-LABEL: define void @clear_to(
; CHECK: metering.exit:
; CHECK-NEXT: [[NOW:%.*]] = freeze i64* %p.next
; CHECK-NEXT: ptrtoint i64* [[NOW]] to i64
; CHECK-NEXT: ptrtoint i64* %a to i64

define void @clear_bytes(i8* %a, i64 %bytes) {
entry:
  %end = getelementptr inbounds i8, i8* %a, i64 %bytes
  br label %body
body:
  %p = phi i8* [ %a, %entry ], [ %p.next, %body ]
  store i8 0, i8* %p
  %p.next = getelementptr inbounds i8, i8* %p, i64 8
  %at.end = icmp eq i8* %p.next, %end
  br i1 %at.end, label %done, label %body
done:
  ret void
}
; CHECK-LABEL: define void @clear_bytes(
; CHECK: metering.exit:
; CHECK-NEXT: [[NOW:%.*]] = freeze i8* %p.next
; CHECK-NEXT: ptrtoint i8* [[NOW]] to i64

define void @clear_wrapping(i64* %a, i64 %n) {
entry:
  %end = getelementptr i64, i64* %a, i64 %n
  br label %body
body:
  %p = phi i64* [ %a, %entry ], [ %p.next, %body ]
  store i64 0, i64* %p
  %p.next = getelementptr inbounds i64, i64* %p, i64 1
  %at.end = icmp eq i64* %p.next, %end
  br i1 %at.end, label %done, label %body
done:
  ret void
}
; CHECK-LABEL: define void @clear_wrapping(
; CHECK: metering.exit:
; CHECK-NEXT: [[NOW:%.*]] = freeze i64* %p.next
; CHECK-NEXT: ptrtoint i64* [[NOW]] to i64
