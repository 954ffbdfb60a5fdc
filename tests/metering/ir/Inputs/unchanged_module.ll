; Nothing here is metered: the runtime's check routine and a declaration.
define hidden void @__check_fuel(i64 %amount) {
  ret void
}

declare void @elsewhere()
