# Shared target settings. Each source folder is one static library whose
# sources are the .cpp files in it (and in the extra folders it names).

add_library(tq_options INTERFACE)
target_compile_features(tq_options INTERFACE cxx_std_20)
target_compile_definitions(tq_options INTERFACE
  UNICODE _UNICODE STRICT NOMINMAX
  # Windows XP is the oldest target: newer functions are resolved at run time.
  _WIN32_WINNT=0x0501 WINVER=0x0501 _WIN32_IE=0x0600)
target_compile_options(tq_options INTERFACE -Wall -Wextra -Werror -ffunction-sections -fdata-sections
  $<$<COMPILE_LANGUAGE:CXX>:-fno-strict-aliasing>)
target_include_directories(tq_options INTERFACE "${PROJECT_SOURCE_DIR}" "${TQ_DEPS}/include")
target_link_options(tq_options INTERFACE -static -static-libgcc -static-libstdc++
  -Wl,--dynamicbase -Wl,--nxcompat)
# Only system DLLs are imported; the linker takes from these what is used.
target_link_libraries(tq_options INTERFACE kernel32 user32 gdi32 advapi32 shell32 ole32 oleaut32 uuid
  crypt32 version psapi wtsapi32 rpcrt4 shlwapi wininet comctl32 comdlg32 wintrust mstask)

# tq_library(NAME folder [EXTRA_DIRS dir...] DEPS target...)
function(tq_library name)
  cmake_parse_arguments(A "" "" "EXTRA_DIRS;DEPS" ${ARGN})
  set(globs "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(d IN LISTS A_EXTRA_DIRS)
    list(APPEND globs "${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp")
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC tq_options ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tq_options ${A_DEPS})
  endif()
endfunction()

# tq_test_suite(NAME [OWN_PREFIX] [TIMEOUT s] SOURCES file... DEPS target...)
# A doctest program run under Wine through CTest. A suite that changes the
# machine as a whole (ends processes by name, swaps class registrations,
# carries out the moves left for a restart) takes OWN_PREFIX: a Wine prefix of
# its own, so that no other suite sees what it does.
function(tq_test_suite name)
  cmake_parse_arguments(A "OWN_PREFIX" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE tq_test_main ${A_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_test(NAME ${name} COMMAND "${PROJECT_SOURCE_DIR}/tools/wine/run-test" "$<TARGET_FILE:${name}>")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT})
  if(A_OWN_PREFIX)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "TQ_OWN_PREFIX=${name}")
  endif()
endfunction()
