# The cross-built libraries from the cache (tools/setup/deps.sh).
foreach(lib crypto tinyxml png16 jpeg)
  if(NOT EXISTS "${TQ_DEPS}/lib/lib${lib}.a")
    message(FATAL_ERROR "${TQ_DEPS}/lib/lib${lib}.a is missing: run tools/setup/deps.sh")
  endif()
endforeach()

add_library(dep_libcrypto STATIC IMPORTED)
set_target_properties(dep_libcrypto PROPERTIES IMPORTED_LOCATION "${TQ_DEPS}/lib/libcrypto.a"
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;advapi32;user32"
  # The library calls the low-level interfaces that the current series marks
  # as deprecated.
  INTERFACE_COMPILE_DEFINITIONS OPENSSL_SUPPRESS_DEPRECATED)
add_library(dep_tinyxml STATIC IMPORTED)
set_target_properties(dep_tinyxml PROPERTIES IMPORTED_LOCATION "${TQ_DEPS}/lib/libtinyxml.a")
add_library(dep_zlib STATIC IMPORTED)
set_target_properties(dep_zlib PROPERTIES IMPORTED_LOCATION "${CMAKE_FIND_ROOT_PATH}/lib/libz.a")
add_library(dep_png STATIC IMPORTED)
set_target_properties(dep_png PROPERTIES IMPORTED_LOCATION "${TQ_DEPS}/lib/libpng16.a"
  INTERFACE_LINK_LIBRARIES dep_zlib)
add_library(dep_jpeg STATIC IMPORTED)
set_target_properties(dep_jpeg PROPERTIES IMPORTED_LOCATION "${TQ_DEPS}/lib/libjpeg.a")
