; The pass takes its dominator trees, loops and scalar evolution from the
; analysis manager, and drops the analyses of the functions it changed
; only: a module it leaves unchanged keeps every analysis.
; RUN: %opt-with-plugin -passes='function(require<domtree>),metering' -debug-pass-manager -disable-output %s 2>&1 | FileCheck %s
; RUN: %opt-with-plugin -passes='function(require<domtree>),metering' -debug-pass-manager -disable-output %S/Inputs/unchanged_module.ll 2>&1 | FileCheck %s --check-prefix=UNCHANGED

define hidden void @__check_fuel(i64 %amount) {
  ret void
}

define i32 @metered(i32 %x) {
  %y = add i32 %x, 1
  ret i32 %y
}

; CHECK: Running analysis: DominatorTreeAnalysis on metered
; CHECK: Running pass: metering::MeteringPass on [module]
; CHECK-NOT: Running analysis: DominatorTreeAnalysis
; CHECK-NOT: Invalidating analysis: DominatorTreeAnalysis on __check_fuel
; CHECK: Invalidating analysis: DominatorTreeAnalysis on metered
; CHECK-NOT: Invalidating analysis: DominatorTreeAnalysis on __check_fuel

; UNCHANGED: Running pass: metering::MeteringPass on [module]
; UNCHANGED-NOT: Invalidating analysis
