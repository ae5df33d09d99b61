# Warnings as errors on our own code only; system headers stay quiet.
function(natal_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                           -Wconversion -Wno-sign-conversion -Werror)
endfunction()

if(NATAL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# natal_library(NAME DIR dir GLOBS pattern... DEPS target...)
# A library of the sources of one folder whose names match the globs; a
# program's main.cc and the tests stay out of it.
function(natal_library name)
  cmake_parse_arguments(ARG "" "DIR" "GLOBS;DEPS" ${ARGN})
  set(sources)
  foreach(pattern IN LISTS ARG_GLOBS)
    file(GLOB found CONFIGURE_DEPENDS ${ARG_DIR}/${pattern})
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "(_test|/main)\\.cc$")
  list(REMOVE_DUPLICATES sources)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    natal_options(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest binary for all the .cc files of a test folder.
function(natal_test_binary name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cc)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  natal_options(${name})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "NATAL_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# The programs link so that the loader has nothing to do at start: a door
# run is short and its fixed cost is mostly exec and dynamic linking. A
# static PIE measured best (about the cost of /bin/true; bench/run.sh); the
# sanitizers need their shared runtime, so those builds stay dynamic.
include(CheckLinkerFlag)
include(CheckCXXSourceCompiles)
if(NOT NATAL_SANITIZE)
  # Objects go into the static PIE as the compiler makes them, so it must
  # make position-independent code by default (Debian's does).
  check_cxx_source_compiles("#ifndef __PIE__\n#error not PIE\n#endif\nint main() {}"
                            NATAL_DEFAULT_PIE)
  if(NATAL_DEFAULT_PIE)
    check_linker_flag(CXX -static-pie NATAL_HAVE_STATIC_PIE)
  endif()
endif()
function(natal_program target)
  natal_options(${target})
  if(NATAL_SANITIZE)
    return()
  elseif(NATAL_HAVE_STATIC_PIE)
    target_link_options(${target} PRIVATE -static-pie)
  else()
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
