# Conventions shared by every library folder:
#   tests/*_test.cpp   GoogleTest programs, every test suite a CTest entry (melko_add_tests)
#   tests/support/     the tests' shared helpers, one static library per library folder
#   bench/*.cpp        Google Benchmark programs, built and run by the `bench` target
#   fuzz/<name>.cpp    fuzz targets (LLVMFuzzerTestOneInput); as plain tests they replay
#                      fuzz/corpus/<name>/, with MELKO_FUZZ they link libFuzzer

set(MELKO_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay_main.cpp)
# FuzzFolder.h, the private folder every fuzz target keeps its files in.
set(MELKO_FUZZ_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR})

# Precompiled headers, for g++ builds that compile each source on its own (a developer's
# `-DCMAKE_UNITY_BUILD=OFF`). Nearly every source reads the same standard and Boost headers
# through the runtime core's threading, call-back and log headers: a source file is about
# 140,000 lines once preprocessed, most of them these. A library folder sets MELKO_PCH_HEADERS to
# what its sources share before it adds its targets. Two artifacts per library folder: the
# library's own, which its test-support library reuses, and its test program's (which adds
# GoogleTest), which the folder's other programs reuse: libraries and programs differ in their
# flags (-fPIC, -fPIE), so one artifact cannot serve both. g++ ignores an artifact that does not
# fit a source (-Winvalid-pch says so) and reads the headers themselves: the macros of the
# artifact's command line must be defined for each source that reuses it, so a definition that
# only some test files need goes on those files.
set(MELKO_PCH_STANDARD <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstring>
    <deque> <functional> <iostream> <map> <memory> <mutex> <set> <sstream> <string> <thread>
    <vector>)
set(MELKO_PCH_RUNTIME ${MELKO_PCH_STANDARD} <boost/bind/bind.hpp> <boost/function.hpp>
    <boost/shared_ptr.hpp> <ErrorID.h> <EnumNames.h> <smart_ptr/SmartPtr.h> <threading/Threads.h>
    <threading/Locks.h> <delegate/CallBack.h> <delegate/QueuedCalls.h> <delegate/Signals.h>
    <log/FullLog.h>)
# A batched build (the `ci` preset) has none: a batch of eight sources reads those headers once
# anyway, while loading a 140 MB artifact costs every compile 2 to 4 s of processor time, half of
# it in the kernel (on a virtual machine each page g++ maps and relocates is a costly fault), and
# building the 16 artifacts took 30 s each. Measured on the batched build, the compiles without
# them used less processor time even before the artifacts' own builds were counted.
set(MELKO_PCH OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_UNITY_BUILD)
  set(MELKO_PCH ON)
endif()

# melko_precompile_headers(<target> [REUSE_FROM <target>] [TESTS])
function(melko_precompile_headers target)
  cmake_parse_arguments(ARG "TESTS" "REUSE_FROM" "" ${ARGN})
  if(NOT MELKO_PCH OR NOT MELKO_PCH_HEADERS)
    return()
  endif()
  if(ARG_REUSE_FROM)
    # the artifact's owner, where the named target reuses one itself
    get_target_property(owner ${ARG_REUSE_FROM} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT owner)
      set(owner ${ARG_REUSE_FROM})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  elseif(ARG_TESTS)
    target_precompile_headers(${target} PRIVATE ${MELKO_PCH_HEADERS} <gtest/gtest.h>)
  else()
    target_precompile_headers(${target} PRIVATE ${MELKO_PCH_HEADERS})
    # g++ uses an artifact only where every macro of its command line is defined: the export
    # macro of a shared build, which no source reads, would keep it from the test support.
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
    endif()
  endif()
endfunction()

# A test file that sets up its process as a whole gets a program of its own: a global test
# environment, a C function it replaces (interposed library calls, sanitizer options) or a step
# taken at start (entering a private network namespace) would otherwise reach every test that
# shares the program.
set(MELKO_OWN_PROCESS_PATTERN "AddGlobalTestEnvironment|extern \"C\"|enterPrivateNetwork")

# melko_add_tests(<library target> [LIBS extra libraries...])
#   tests/support/*.cpp  compiled once into the static library <library>_test_support, which
#                        the tests of other libraries may link as well
#   tests/*_test.cpp     together one program <library>_tests, apart from the files that set up
#                        their process as a whole (<library>_<file name> each)
# Every test suite is its own CTest entry, so `ctest -j` spreads them over all cores.
function(melko_add_tests lib)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)

  set(support ${lib}_test_support)
  if(support_sources)
    add_library(${support} STATIC ${support_sources})
    target_include_directories(${support} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${support} PUBLIC ${lib} ${ARG_LIBS} GTest::gtest GTest::gmock)
    melko_precompile_headers(${support} REUSE_FROM ${lib})
  else()
    add_library(${support} INTERFACE)
    target_include_directories(${support} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${support} INTERFACE ${lib} ${ARG_LIBS} GTest::gtest GTest::gmock)
  endif()

  set(shared_sources)
  set(own_process_sources)
  foreach(src ${test_sources})
    file(STRINGS ${src} own_process_lines REGEX "${MELKO_OWN_PROCESS_PATTERN}")
    if(own_process_lines)
      list(APPEND own_process_sources ${src})
    else()
      list(APPEND shared_sources ${src})
    endif()
  endforeach()
  melko_add_test_program(${lib}_tests ${support} ${shared_sources})
  melko_precompile_headers(${lib}_tests TESTS)
  foreach(src ${own_process_sources})
    get_filename_component(name ${src} NAME_WE)
    melko_add_test_program(${lib}_${name} ${support} ${src})
    melko_precompile_headers(${lib}_${name} REUSE_FROM ${lib}_tests)
  endforeach()
endfunction()

# One GoogleTest program of test files, each test suite a CTest entry. It holds all of its
# library's test support, also what it never calls: sanitizer options and other hooks that a
# support file defines for every test program of its library.
function(melko_add_test_program target support)
  add_executable(${target} ${ARGN})
  get_target_property(support_type ${support} TYPE)
  if(support_type STREQUAL "STATIC_LIBRARY")
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${support}>")
  else()
    target_link_libraries(${target} PRIVATE ${support})
  endif()
  target_link_libraries(${target} PRIVATE GTest::gtest_main)
  # Qt's meta-object compiler runs only for programs that declare Qt objects.
  foreach(src ${ARGN})
    file(STRINGS ${src} qt_object_lines REGEX "Q_OBJECT")
    if(qt_object_lines)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
  endforeach()
  melko_add_test_suites(${target})
endfunction()

# Every test suite of the program as a CTest entry of its own, found after each link: `ctest -j`
# spreads the suites over all cores, and a suite's cases share one process.
function(melko_add_test_suites target)
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D OUTPUT=${suites_file}
            -D TIMEOUT=600 -D ENVIRONMENT=QT_QPA_PLATFORM=offscreen
            -P ${PROJECT_SOURCE_DIR}/cmake/MelkoTestSuites.cmake
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  file(WRITE ${include_file} "if(EXISTS \"${suites_file}\")\n  include(\"${suites_file}\")\nelse()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# melko_add_connection_server_test(<name> <program> <GoogleTest filter> <time-out in s> [SUPPORTER [SCRIPT <file>]])
# The program's matching test cases as the CTest entry "connection_server.<name>", run as the
# command of the test connection server (testing/connection-server), which they need. A run
# that hangs prints its processes' stacks half a minute before CTest ends it. With SUPPORTER the
# server first starts the scripted supporter with the script (else with his default one), and
# the program reads the session number and the supporter's event log from the environment; the
# two start in a folder of the run's own, where the program leaves the files the script names
# (copies of one entry run side by side must not remove each other's).
function(melko_add_connection_server_test name program filter timeout)
  cmake_parse_arguments(ARG "SUPPORTER" "SCRIPT" "" ${ARGN})
  math(EXPR stacks_after "${timeout} - 30")
  set(supporter)
  set(environment "QT_QPA_PLATFORM=offscreen")
  if(ARG_SUPPORTER)
    set(supporter --supporter ${ARG_SCRIPT} --own-folder)
    list(APPEND environment "MELKO_SCRIPTED_SUPPORTER=$<TARGET_FILE:scripted_supporter>")
    add_dependencies(${program} scripted_supporter)
  endif()
  add_test(NAME connection_server.${name}
           COMMAND ${PROJECT_SOURCE_DIR}/testing/connection-server run --stacks-after ${stacks_after} ${supporter}
                   -- $<TARGET_FILE:${program}>
                   --gtest_filter=${filter})
  set_tests_properties(connection_server.${name} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${environment}")
endfunction()

# melko_add_benchmarks(<library target> [LIBS extra libraries...])
function(melko_add_benchmarks lib)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  foreach(src ${bench_sources})
    get_filename_component(name ${src} NAME_WE)
    set(target ${lib}_bench_${name})
    add_executable(${target} EXCLUDE_FROM_ALL ${src})
    target_link_libraries(${target} PRIVATE ${lib} ${ARG_LIBS} benchmark::benchmark_main)
    add_custom_target(run_${target} COMMAND ${target} DEPENDS ${target} USES_TERMINAL)
    add_dependencies(bench run_${target})
  endforeach()
endfunction()

# melko_add_fuzzers(<library target> [LIBS extra libraries...])
function(melko_add_fuzzers lib)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(src ${fuzz_sources})
    get_filename_component(name ${src} NAME_WE)
    set(target ${lib}_fuzz_${name})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
    if(MELKO_FUZZ)
      add_executable(${target} ${src})
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
      # The replaying main is compiled once for all fuzz targets.
      if(NOT TARGET melko_fuzz_replay_main)
        add_library(melko_fuzz_replay_main STATIC ${MELKO_FUZZ_REPLAY_MAIN})
      endif()
      add_executable(${target} ${src})
      target_link_libraries(${target} PRIVATE melko_fuzz_replay_main)
      add_test(NAME fuzz_replay.${lib}.${name} COMMAND ${target} ${corpus})
      set_tests_properties(fuzz_replay.${lib}.${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MELKO_FUZZ_REPLAY_TMPDIR=${CMAKE_CURRENT_BINARY_DIR}/fuzz_tmp/${name}" TIMEOUT 300)
    endif()
    target_link_libraries(${target} PRIVATE ${lib} ${ARG_LIBS})
    target_include_directories(${target} PRIVATE ${MELKO_FUZZ_SUPPORT_DIR})
    # The fuzz targets of a library share the first one's precompiled headers.
    if(first_fuzz_target)
      melko_precompile_headers(${target} REUSE_FROM ${first_fuzz_target})
    else()
      melko_precompile_headers(${target})
      set(first_fuzz_target ${target})
    endif()
  endforeach()
endfunction()
