# Script mode, run after a test program is linked: lists the program's test suites and writes a
# CTest file with one entry per suite ("<Suite>", the cases filtered by "<Suite>.*"). One process
# per suite rather than per case: a test process of the sanitizer build spends about 0.4 s of
# processor time starting (loading and relocating its libraries) before its first case runs.
# Input: PROGRAM, OUTPUT, TIMEOUT, ENVIRONMENT.
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
# An exit test that the thread sanitizer's build cannot run skips with this message: its entry
# shows as skipped, unless a case of the entry failed (gtest lists the failures after the
# skipped cases, and each line of the list starts with "[").
set(skipped_exit_test [=[the thread sanitizer ends a child that starts one then.*\[  SKIPPED \] [0-9]+ tests?, listed below:[^[]*(\[  SKIPPED \][^[]*)*$]=])
set(content "")
foreach(line IN LISTS lines)
  # a suite line starts in the first column and ends with "." (a comment may follow)
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND content
      "add_test([=[${suite}]=] \"${PROGRAM}\" [=[--gtest_filter=${suite}.*]=])\n"
      "set_tests_properties([=[${suite}]=] PROPERTIES TIMEOUT ${TIMEOUT} ENVIRONMENT [=[${ENVIRONMENT}]=]\n"
      "                     SKIP_REGULAR_EXPRESSION [==[${skipped_exit_test}]==])\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${content}")
