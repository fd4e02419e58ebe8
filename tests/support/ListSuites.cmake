# Run at build time (cmake -P) after a test program is linked: lists its
# GoogleTest suites and writes one CTest test a suite, each running the
# program once over the whole suite.
#   PROGRAM      the test program
#   OUTPUT       the CTest file to write
#   PREFIX       put before each suite's name
#   WORKING_DIR  where the tests run
#   SLOW_SUITES  "suite=seconds;..." for the suites known to take long
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status
                TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(suite AND line MATCHES "^  [A-Za-z0-9_/]+")
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${PROGRAM} lists no test suites:\n${listing}")
endif()

foreach(entry IN LISTS SLOW_SUITES)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 seconds)
  set(seconds_${name} ${seconds})
endforeach()

set(text "")
foreach(suite IN LISTS suites)
  set(tests ${count_${suite}})
  # One program start a suite instead of a test: each start costs a sanitized
  # program's set-up and the software rasteriser's shader compiling again.
  # The time allowed grows with the suite; CTest starts the known long
  # suites early, the larger ones before the smaller.
  math(EXPR timeout "120 * ${tests}")
  if(timeout GREATER 1800)
    set(timeout 1800)
  endif()
  set(cost ${tests})
  if(DEFINED seconds_${suite})
    set(cost ${seconds_${suite}})
    math(EXPR slow_timeout "${seconds_${suite}} * 4")
    if(timeout LESS slow_timeout)
      set(timeout ${slow_timeout})
    endif()
  endif()
  string(APPEND text
    "add_test([=[${PREFIX}${suite}]=] [==[${PROGRAM}]==] [=[--gtest_filter=${suite}.*]=])\n"
    "set_tests_properties([=[${PREFIX}${suite}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
    " TIMEOUT ${timeout} COST ${cost})\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${text}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
