# Sanitizer and fuzzing builds. Each runs in a build directory of its own
# (scripts/test.sh: build-asan, build-tsan, build-fuzz); every target of the
# build, modules included, is instrumented alike.
#
#   NATIVE_SAT_SANITIZE=address,undefined   the whole suite, metered and unmetered modules
#   NATIVE_SAT_SANITIZE=thread              the concurrency tests
#   NATIVE_SAT_FUZZ=ON                      libFuzzer targets (implies address,undefined)
set(NATIVE_SAT_SANITIZE "" CACHE STRING
    "Comma-separated sanitizers for every target (address,undefined or thread)")
option(NATIVE_SAT_FUZZ "Build the libFuzzer targets in tests/fuzz" OFF)

if(NATIVE_SAT_FUZZ AND NOT NATIVE_SAT_SANITIZE)
  set(NATIVE_SAT_SANITIZE address,undefined CACHE STRING "" FORCE)
endif()

if(NATIVE_SAT_SANITIZE)
  # A finding stops the program: a test can only pass without one.
  add_compile_options(-fsanitize=${NATIVE_SAT_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${NATIVE_SAT_SANITIZE})
endif()
if(NATIVE_SAT_FUZZ)
  # Coverage feedback for everything; the fuzzer's main is linked into the
  # fuzz targets alone.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The pass plugin is loaded into the compiler, which carries no sanitizer
# runtime: an instrumented build takes a plugin built without instrumentation.
if((NATIVE_SAT_SANITIZE OR NATIVE_SAT_FUZZ) AND NOT METERING_PASS_PLUGIN)
  message(FATAL_ERROR "A sanitizer or fuzzing build needs the metering pass plugin of an "
                      "uninstrumented build: pass -DMETERING_PASS_PLUGIN=<build>/lib/metering_pass.so")
endif()
