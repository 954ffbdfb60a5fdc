# The version of the build machine's package.
include(/usr/share/cmake/CLI11/CLI11ConfigVersion.cmake)
