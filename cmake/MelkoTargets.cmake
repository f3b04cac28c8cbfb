# Conventions shared by every library folder:
#   tests/*_test.cpp   one GoogleTest program each, every test case a CTest entry
#   bench/*.cpp        Google Benchmark programs, built and run by the `bench` target
#   fuzz/<name>.cpp    fuzz targets (LLVMFuzzerTestOneInput); as plain tests they replay
#                      fuzz/corpus/<name>/, with MELKO_FUZZ they link libFuzzer

set(MELKO_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay_main.cpp)

# melko_add_tests(<library target> [LIBS extra libraries...])
function(melko_add_tests lib)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  file(GLOB test_helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    set(target ${lib}_${name})
    add_executable(${target} ${src} ${test_helpers})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE ${lib} ${ARG_LIBS} GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 120
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
  endforeach()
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
      add_executable(${target} ${src} ${MELKO_FUZZ_REPLAY_MAIN})
      add_test(NAME fuzz_replay.${lib}.${name} COMMAND ${target} ${corpus})
      set_tests_properties(fuzz_replay.${lib}.${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
    endif()
    target_link_libraries(${target} PRIVATE ${lib} ${ARG_LIBS})
  endforeach()
endfunction()
