# GoogleTest and its matchers (GoogleMock) for the test programs: the installed library, or, where it does
# not fit the target (the cross build) or the instrumentation (the thread
# sanitizer build), the same version built here from its sources.
option(NATIVE_SAT_GTEST_FROM_SOURCE "Build GoogleTest from /usr/src/googletest" OFF)
set(NATIVE_SAT_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")

if(NATIVE_SAT_GTEST_FROM_SOURCE)
  if(NOT TARGET gtest)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${NATIVE_SAT_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Its own code is not ours to hold to our warning flags; it defines the
    # GTest:: names itself.
    target_compile_options(gtest PRIVATE -w)
    target_compile_options(gtest_main PRIVATE -w)
    target_compile_options(gmock PRIVATE -w)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
