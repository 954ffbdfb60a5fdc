; A function of a thousand blocks and more is planned like any other: the
; offsets' spanning forest is built in one pass over the blocks and edges,
; so no size limit applies. 250 diamonds, 1002 blocks: all blocks ride on
; offsets but one arm of each diamond and the function's end.
; RUN: %python %S/Inputs/diamonds.py 250 > %t.over.ll
; RUN: %meter -stats %t.over.ll 2>%t.default.stats | FileCheck %s --check-prefix=DEFAULT
; RUN: FileCheck %s --check-prefix=DEFAULT-STATS < %t.default.stats

; DEFAULT-LABEL: define i32 @wide(
; DEFAULT: join0:
; DEFAULT-NOT: !metering.fuel
; DEFAULT: br label %head1, !metering.merged
; DEFAULT-STATS: 251 metering - Blocks metered where they run
; DEFAULT-STATS-NEXT: 753 metering - Blocks whose figures ride on the offsets
