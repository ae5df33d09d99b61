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

# natal_library(NAME SOURCES file... DEPS target...)
# A static library of the listed sources (relative to the calling
# CMakeLists.txt).
function(natal_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  natal_options(${name})
endfunction()

# natal_test_binary(NAME SOURCES file... DEPS target... [SLOW Suite.Test...])
# One GoogleTest binary of the listed test sources. The SLOW tests (a minute
# or more each) get the label `slow`, so `ctest -LE slow` is the quick run;
# `make test` runs them all.
function(natal_test_binary name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;SLOW" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  natal_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  set(environment "NATAL_BUILD_DIR=${PROJECT_BINARY_DIR}")
  if(NOT ARG_SLOW)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES ENVIRONMENT "${environment}")
    return()
  endif()
  list(JOIN ARG_SLOW ":" slow_filter)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       TEST_FILTER "-${slow_filter}"
                       PROPERTIES ENVIRONMENT "${environment}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       TEST_FILTER "${slow_filter}"
                       PROPERTIES ENVIRONMENT "${environment}" LABELS slow)
endfunction()

# The programs bring their C++ runtime along (static libstdc++ and libgcc),
# so the loader has only the C library left to map and bind: a door run is
# short, and dynamic linking was most of its fixed cost. A static PIE
# started faster still, but the C library stays shared so that LD_PRELOAD
# tools work on the programs (libfaketime sets the clock in the end-to-end
# tests, and a sysop may use it too). The sanitizer builds need their
# shared runtime and stay as they are.
function(natal_program target)
  natal_options(${target})
  if(NOT NATAL_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# natal_systemd_units(UNIT...)
# Installs each UNIT (natal-host.service, say) from UNIT.in beside the
# calling CMakeLists.txt to lib/systemd/system under the prefix, with
# @bindir@ made the directory the programs are installed to. That is known
# only at install time (`cmake --install --prefix /opt/natal`, the Debian
# package's /usr), so the unit is written then.
function(natal_systemd_units)
  foreach(unit IN LISTS ARGN)
    install(CODE "
      set(NATAL_UNIT_TEMPLATE \"${CMAKE_CURRENT_SOURCE_DIR}/${unit}.in\")
      set(NATAL_UNIT_WORK \"${CMAKE_CURRENT_BINARY_DIR}/units\")
      set(NATAL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
      include(\"${PROJECT_SOURCE_DIR}/cmake/install_unit.cmake\")")
  endforeach()
endfunction()
