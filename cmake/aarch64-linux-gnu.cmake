# Cross build for 64-bit ARM Linux with clang-14 and the Debian cross
# libraries (libstdc++-12-dev-arm64-cross, libgcc-12-dev-arm64-cross,
# binutils-aarch64-linux-gnu). Programs built here run under user-mode
# emulation: CTest starts every test program through qemu-aarch64.
#
#   cmake -S . -B build-aarch64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#     -DMETERING_PASS_PLUGIN=<plugin built for this machine>
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(AARCH64_SYSROOT /usr/aarch64-linux-gnu CACHE PATH
    "Root of the aarch64-linux-gnu libraries and headers installed by the cross packages")

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)

# Compile against the cross headers only (the sysroot keeps the build
# machine's /usr/include out of the search path); the C++ library and the
# start files come from the cross GCC installation under /usr/lib/gcc-cross.
# The linker runs without a sysroot because the cross libc.so linker script
# names its libraries by absolute path.
set(CMAKE_SYSROOT_COMPILE ${AARCH64_SYSROOT})
set(CMAKE_C_FLAGS_INIT "--gcc-toolchain=/usr")
set(CMAKE_CXX_FLAGS_INIT "--gcc-toolchain=/usr")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "--gcc-toolchain=/usr -fuse-ld=lld")
endforeach()

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${AARCH64_SYSROOT})

set(CMAKE_FIND_ROOT_PATH ${AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Header-only packages of the build machine, offered to the target build
# without exposing the rest of /usr/include (see cross-packages/).
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/cross-packages)
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/cross-packages)

# GoogleTest has no arm64 cross package: build it from its sources.
set(NATIVE_SAT_GTEST_FROM_SOURCE ON CACHE BOOL "")
# Benchmarks are measured on the build machine only.
set(NATIVE_SAT_BENCHMARKS OFF CACHE BOOL "")
# The cross packages hold no arm64 zlib, liblzma or libbz2: satrun built here
# reads plain input only and says so for a compressed file.
set(SATRUN_COMPRESSED_INPUT OFF CACHE BOOL "")
