; Nested loops: the inner loop is charged where it is left, inside the
; outer loop, once per outer trip; the outer loop's own blocks are charged
; where the outer loop is left. A break out of both loops charges both.
; RUN: %meter %s | FileCheck %s

; row (1: mul) and row.end (3: add, icmp, br) once per outer trip: 4;
; cell (7) once per inner trip. Both counters start at 0, and both loops
; are left from their latches, so each exit reads the stepped counter
; (trips + 1) and charges it times the cost, with nothing added.
define i64 @sum_rows(i64* %cells, i64 %rows, i64 %columns) {
entry:
  %none = icmp eq i64 %rows, 0
  br i1 %none, label %done, label %row
row:
  %r = phi i64 [ 0, %entry ], [ %r.next, %row.end ]
  %total = phi i64 [ 0, %entry ], [ %total.row, %row.end ]
  %base = mul i64 %r, %columns
  br label %cell
cell:
  %c = phi i64 [ 0, %row ], [ %c.next, %cell ]
  %acc = phi i64 [ %total, %row ], [ %acc.next, %cell ]
  %index = add i64 %base, %c
  %address = getelementptr inbounds i64, i64* %cells, i64 %index
  %value = load i64, i64* %address
  %acc.next = add i64 %acc, %value
  %c.next = add nuw i64 %c, 1
  %more.cells = icmp ult i64 %c.next, %columns
  br i1 %more.cells, label %cell, label %row.end
row.end:
  %total.row = phi i64 [ %acc.next, %cell ]
  %r.next = add nuw i64 %r, 1
  %more.rows = icmp ult i64 %r.next, %rows
  br i1 %more.rows, label %row, label %done
done:
  %sum = phi i64 [ 0, %entry ], [ %total.row, %row.end ]
  ret i64 %sum
}
; CHECK-LABEL: define i64 @sum_rows(
; CHECK: row:
; CHECK-NOT: !metering.fuel
; CHECK: br label %cell, !metering.at.exits
; CHECK: cell:
; CHECK-NOT: !metering.fuel
; CHECK: br i1 %more.cells, label %cell, label %[[INNER:metering.exit[0-9]*]], !metering.at.exits
; CHECK: [[INNER]]:
; CHECK-NEXT: [[C_IN:%.*]] = phi i64 [ %c.next, %{{.*}} ]
; CHECK-NEXT: [[C:%.*]] = freeze i64 [[C_IN]]
; CHECK-NEXT: [[COST:%.*]] = mul i64 [[C]], 7
; CHECK-NOT: add i64 [[COST]]
; CHECK: add i64 %metering.fuel.pending.0, [[COST]], !metering.fuel
; CHECK: br label %row.end
; CHECK: row.end:
; CHECK-NOT: !metering.fuel
; CHECK: br i1 %more.rows, label %row, label %[[OUTER:metering.exit[0-9]*]], !metering.at.exits
; CHECK: [[OUTER]]:
; CHECK-NEXT: [[R_IN:%.*]] = phi i64 [ %r.next, %{{.*}} ]
; CHECK-NEXT: [[R:%.*]] = freeze i64 [[R_IN]]
; CHECK-NEXT: [[COST2:%.*]] = mul i64 [[R]], 4
; CHECK-NOT: add i64 [[COST2]]
; CHECK: add i64 {{.*}}, [[COST2]], !metering.fuel

; The search leaves both loops from the inner one: that edge charges the
; inner loop's trips and the outer loop's, the outer loop's blocks before
; it (row, 1) having run on the leaving trip and those after it (next, 3)
; not; inside, cell (5) ran on the leaving trip and step (3) did not.
define i1 @contains(i64* %cells, i64 %rows, i64 %key) {
entry:
  br label %row
row:
  %r = phi i64 [ 0, %entry ], [ %r.next, %next ]
  %base = mul i64 %r, 8
  br label %cell
cell:
  %c = phi i64 [ 0, %row ], [ %c.next, %step ]
  %index = add i64 %base, %c
  %address = getelementptr inbounds i64, i64* %cells, i64 %index
  %value = load i64, i64* %address
  %hit = icmp eq i64 %value, %key
  br i1 %hit, label %found, label %step
step:
  %c.next = add nuw i64 %c, 1
  %more.cells = icmp ult i64 %c.next, 8
  br i1 %more.cells, label %cell, label %next
next:
  %r.next = add nuw i64 %r, 1
  %more.rows = icmp ult i64 %r.next, %rows
  br i1 %more.rows, label %row, label %missing
found:
  ret i1 true
missing:
  ret i1 false
}
; CHECK-LABEL: define i1 @contains(
; CHECK: br i1 %hit, label %[[BOTH:metering.exit[0-9]*]], label %step, !metering.at.exits
; CHECK: [[BOTH]]:
; CHECK-NEXT: [[R_IN:%.*]] = phi i64 [ %r, %{{.*}} ]
; CHECK-NEXT: [[C_IN:%.*]] = phi i64 [ %c, %{{.*}} ]
; CHECK-NEXT: [[R:%.*]] = freeze i64 [[R_IN]]
; CHECK-NEXT: [[ROUND:%.*]] = mul i64 [[R]], 4
; CHECK-NEXT: [[COST:%.*]] = add i64 [[ROUND]], 1
; CHECK-NEXT: [[ODD:%.*]] = and i64 [[R]], 1
; CHECK-NEXT: [[PART:%.*]] = mul i64 [[ODD]], {{-?[1-9][0-9]*}}
; CHECK-NEXT: xor i64 [[PART]], {{-?[1-9][0-9]*}}
; CHECK: [[C:%.*]] = freeze i64 [[C_IN]]
; CHECK-NEXT: [[IROUND:%.*]] = mul i64 [[C]], 8
; CHECK-NEXT: [[ICOST:%.*]] = add i64 [[IROUND]], 5
; CHECK-NEXT: add i64 [[COST]], [[ICOST]]
; CHECK: br label %found
