# Offers one header-only package of the build machine to a cross build: a
# directory in the build tree that links to just that package's headers, so
# that the build machine's C library headers stay out of the search path.
function(offer_header_only_package target header_directory)
  string(MAKE_C_IDENTIFIER ${target} directory)
  set(shim ${CMAKE_BINARY_DIR}/cross-headers/${directory})
  get_filename_component(name ${header_directory} NAME)
  file(MAKE_DIRECTORY ${shim})
  if(NOT EXISTS ${shim}/${name})
    file(CREATE_LINK ${header_directory} ${shim}/${name} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${shim})
endfunction()
