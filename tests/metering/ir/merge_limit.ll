; A function of more than 1000 blocks is metered block by block: the
; merge's reachability walks grow with the square of the block count. The
; statistics say so; a smaller function in the same module still merges.
; RUN: %python %S/Inputs/diamonds.py 250 > %t.over.ll
; RUN: %meter-opts -metering-carry-offsets=false -stats %t.over.ll 2>%t.over.stats | FileCheck %s --check-prefix=OVER
; RUN: FileCheck %s --check-prefix=OVER-STATS < %t.over.stats
; Offsets have no such limit: the planning is linear in the blocks, and on
; the product's options the 1002 blocks ride on offsets but for one arm of
; each diamond (and the function's end).
; RUN: %meter -stats %t.over.ll 2>%t.default.stats | FileCheck %s --check-prefix=DEFAULT
; RUN: FileCheck %s --check-prefix=DEFAULT-STATS < %t.default.stats
; RUN: %python %S/Inputs/diamonds.py 249 > %t.under.ll
; RUN: %meter-opts -metering-carry-offsets=false -stats %t.under.ll 2>%t.under.stats | FileCheck %s --check-prefix=UNDER
; RUN: FileCheck %s --check-prefix=UNDER-STATS < %t.under.stats

; 250 diamonds: 1002 blocks.
; OVER-LABEL: define i32 @wide(
; OVER: join0:
; OVER-NEXT: phi i64
; OVER-NEXT: phi i64
; OVER-NEXT: %v0 = phi
; OVER-NEXT: add i64 {{.*}}, 1, !metering.fuel
; OVER-NOT: !metering.merged
; OVER-LABEL: define i32 @narrow(
; OVER: join0:
; OVER-NOT: !metering.fuel
; OVER: br label %end, !metering.merged
; OVER-STATS: 1 metering - Functions over the merge limit, metered block by block

; DEFAULT-LABEL: define i32 @wide(
; DEFAULT: join0:
; DEFAULT-NOT: !metering.fuel
; DEFAULT: br label %head1, !metering.merged
; DEFAULT-STATS-NOT: over the merge limit
; DEFAULT-STATS: 251 metering - Blocks metered where they run
; DEFAULT-STATS-NEXT: 753 metering - Blocks whose figures ride on the offsets
; DEFAULT-STATS-NOT: over the merge limit

; 249 diamonds: 998 blocks.
; UNDER-LABEL: define i32 @wide(
; UNDER: join0:
; UNDER-NOT: !metering.fuel
; UNDER: br label %head1, !metering.merged
; UNDER-STATS-NOT: over the merge limit
; UNDER-STATS: Blocks merged
; UNDER-STATS-NOT: over the merge limit
