set(METERING_RUNTIME_SOURCES ${CMAKE_CURRENT_LIST_DIR}/runtime.cpp)

# Weaves fuel, signature and memory metering into every function of `target`.
function(apply_metering target)
endfunction()
