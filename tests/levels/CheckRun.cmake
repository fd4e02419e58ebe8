# Runs the program once on a scripted level or walk and judges what it printed.
#
#   cmake -DPROGRAM=<tarrow> -DCONTENT=<content dir> -DUSER_DIR=<fresh folder>
#         -DINPUT=<script> [-DLEVEL=/Tarrow/Levels/<name>] [-DSCENE=<scene>]
#         [-DSCREENSHOT=<png>] [-DLOCALE=<locale, e.g. ja_JP>] -P CheckRun.cmake
#
# The script's header lines say what to expect:
#   # frames: F           frames to run (required)
#   # expect: won, stars N  (levels) the line "level <path>: won, stars N, score S"
#   # expect: won | lost    (levels) only the outcome, whatever the stars
#   # expect-read: /path    (any number) the run reads this content file, as
#                           a walk that should end in a given level does
#   # expect-reads: N /path (any number) the run reads this content file
#                           exactly N times (a screen's layout: how often the
#                           screen was built)
#   # device: KIND          the run describes this device (--device KIND)
#   # expect-won: /Tarrow/Levels/NAME S  (any number) after the run, the save
#                           in the user folder (tarrow-Lite.db) has the level
#                           finished at least once with at least S stars, as a
#                           journey's step that wins levels through the menus
#                           says; read with the sqlite3 command-line program
# KEEP_USER=1 keeps the user folder of an earlier run (a journey's later step).
# KEEP_SAVE=<folder> copies the user folder there after the run, and
# KEEP_LOG=<file> writes the run's debug log there, for a later test that goes
# on from this run instead of playing it again.
# REPEAT=1 (levels) plays the script a second time in a fresh user folder and
# fails unless both runs print the same result line: same input, same game.
# Every run fails on a line of standard error naming missing content (among
# them the texture reader's debug line for a picture it cannot find, hence the
# debug log of every run, and the XML reader's line for a file that does not
# parse, and the sound manager's lines for a sound or track it cannot load),
# and on a text shown by its id because the text table lacks it.
foreach(required PROGRAM CONTENT USER_DIR INPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "CheckRun.cmake needs -D${required}=...")
  endif()
endforeach()

file(STRINGS "${INPUT}" frames_line REGEX "^# *frames: *[0-9]+")
if(NOT frames_line)
  message(FATAL_ERROR "${INPUT} has no '# frames: F' line")
endif()
list(GET frames_line 0 frames_line)
string(REGEX REPLACE "^# *frames: *([0-9]+).*" "\\1" frames "${frames_line}")

set(expect "")
file(STRINGS "${INPUT}" expect_line REGEX "^# *expect: *")
if(expect_line)
  list(GET expect_line 0 expect_line)
  string(REGEX REPLACE "^# *expect: *" "" expect "${expect_line}")
  string(STRIP "${expect}" expect)
endif()
if(DEFINED LEVEL AND expect STREQUAL "")
  message(FATAL_ERROR "${INPUT} has no '# expect: won, stars N' line")
endif()

file(STRINGS "${INPUT}" read_lines REGEX "^# *expect-read: *")
set(expected_reads "")
foreach(line IN LISTS read_lines)
  string(REGEX REPLACE "^# *expect-read: *([^ ]+).*" "\\1" path "${line}")
  list(APPEND expected_reads "${path}")
endforeach()

file(STRINGS "${INPUT}" count_lines REGEX "^# *expect-reads: *")
set(expected_counts "")
foreach(line IN LISTS count_lines)
  if(NOT line MATCHES "^# *expect-reads: *([0-9]+) +(/[^ ]+)")
    message(FATAL_ERROR "${INPUT}: '${line}' is not '# expect-reads: N /path'")
  endif()
  list(APPEND expected_counts "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
endforeach()

set(device "")
file(STRINGS "${INPUT}" device_line REGEX "^# *device: *[a-z-]+")
if(device_line)
  list(GET device_line 0 device_line)
  string(REGEX REPLACE "^# *device: *([a-z-]+).*" "\\1" device "${device_line}")
endif()

file(STRINGS "${INPUT}" won_lines REGEX "^# *expect-won: *")
set(expected_wins "")
foreach(line IN LISTS won_lines)
  # Only a level path and a number: the query below is built from them.
  if(NOT line MATCHES "^# *expect-won: *(/[A-Za-z0-9_/]+) +([0-3])[ \t]*$")
    message(FATAL_ERROR "${INPUT}: '${line}' is not '# expect-won: /Tarrow/Levels/NAME STARS'")
  endif()
  list(APPEND expected_wins "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
endforeach()
if(expected_wins)
  find_program(SQLITE3 sqlite3)
  if(NOT SQLITE3)
    message(FATAL_ERROR "${INPUT} expects won levels, which needs the sqlite3 program")
  endif()
endif()

if(NOT KEEP_USER)
  file(REMOVE_RECURSE "${USER_DIR}")
endif()
file(MAKE_DIRECTORY "${USER_DIR}")
# What every run of this script passes but the user folder and the screenshot.
set(arguments --content "${CONTENT}" --headless --input "${INPUT}" --frames ${frames})
if(DEFINED LEVEL)
  list(APPEND arguments --level "${LEVEL}")
endif()
if(DEFINED LOCALE)
  list(APPEND arguments --locale "${LOCALE}")
endif()
if(DEFINED SCENE)
  list(APPEND arguments --scene "${SCENE}")
endif()
if(NOT device STREQUAL "")
  list(APPEND arguments --device "${device}")
endif()
set(repeat_arguments ${arguments})
list(APPEND arguments --user "${USER_DIR}")
list(APPEND arguments --verbose)
if(DEFINED SCREENSHOT)
  list(APPEND arguments --screenshot "${SCREENSHOT}")
endif()
execute_process(COMMAND "${PROGRAM}" ${arguments}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(result_pattern "level [^\n]*: [a-z]+, stars [0-9]+, score -?[0-9]+")
if(DEFINED KEEP_LOG)
  file(WRITE "${KEEP_LOG}" "${err}")
endif()
if(DEFINED KEEP_SAVE)
  file(REMOVE_RECURSE "${KEEP_SAVE}")
  file(COPY "${USER_DIR}/" DESTINATION "${KEEP_SAVE}")
endif()

set(problems "")
string(REGEX MATCHALL "[^\n]*(missing content:|FAILED TO FIND TEXTURE:|ERROR! no root element in XML|ERROR loading sound {|ERROR loading streamed audio file {)[^\n]*"
       missing "${err}")
list(REMOVE_DUPLICATES missing)
foreach(line IN LISTS missing)
  string(APPEND problems "\n  ${line}")
endforeach()
if(NOT status EQUAL 0)
  string(APPEND problems "\n  the program ended with status ${status}")
endif()
foreach(path IN LISTS expected_reads)
  string(FIND "${err}" "_readSuccess('${path}')" at)
  if(at EQUAL -1)
    string(APPEND problems "\n  the run never read ${path}")
  endif()
endforeach()
foreach(count IN LISTS expected_counts)
  string(REPLACE "|" ";" count "${count}")
  list(GET count 0 times)
  list(GET count 1 path)
  string(REGEX MATCHALL "_readSuccess\\('${path}'\\)" reads "${err}")
  list(LENGTH reads read_count)
  if(NOT read_count EQUAL times)
    string(APPEND problems "\n  the run read ${path} ${read_count} times, not ${times}")
  endif()
endforeach()
foreach(win IN LISTS expected_wins)
  string(REPLACE "|" ";" win "${win}")
  list(GET win 0 path)
  list(GET win 1 stars)
  execute_process(COMMAND "${SQLITE3}" -readonly "${USER_DIR}/tarrow-Lite.db"
                          "SELECT TimesFinished, Stars FROM LevelInfo WHERE Filename = '${path}'"
                  RESULT_VARIABLE query_status OUTPUT_VARIABLE row ERROR_VARIABLE query_error
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT query_status EQUAL 0)
    string(APPEND problems "\n  the save could not be read for ${path}: ${query_error}")
  elseif(NOT row MATCHES "^([0-9]+)\\|([0-9]+)$")
    string(APPEND problems "\n  the save has no level ${path}")
  elseif(CMAKE_MATCH_1 EQUAL 0 OR CMAKE_MATCH_2 LESS stars)
    string(APPEND problems "\n  ${path} not won with ${stars} stars: finished ${CMAKE_MATCH_1} times, "
                           "${CMAKE_MATCH_2} stars")
  endif()
endforeach()
if(DEFINED LEVEL)
  string(REGEX MATCH "${result_pattern}" result "${out}")
  if(result STREQUAL "")
    string(APPEND problems "\n  no result line on standard output")
  else()
    string(REGEX REPLACE ", score -?[0-9]+$" "" outcome "${result}")
    string(REGEX REPLACE "^level [^:]*: " "" outcome "${outcome}")
    # "# expect: won" alone judges the result, not the stars.
    if(NOT expect MATCHES "stars")
      string(REGEX REPLACE ", stars [0-9]+$" "" outcome "${outcome}")
    endif()
    if(NOT outcome STREQUAL expect)
      string(APPEND problems "\n  expected '${expect}', got '${result}'")
    endif()
  endif()
  if(REPEAT AND NOT result STREQUAL "")
    set(again_dir "${USER_DIR}_again")
    file(REMOVE_RECURSE "${again_dir}")
    file(MAKE_DIRECTORY "${again_dir}")
    execute_process(COMMAND "${PROGRAM}" ${repeat_arguments} --user "${again_dir}"
                    RESULT_VARIABLE again_status OUTPUT_VARIABLE again_out ERROR_QUIET)
    string(REGEX MATCH "${result_pattern}" again "${again_out}")
    if(NOT again STREQUAL result)
      string(APPEND problems "\n  a second run of the same script printed '${again}' (status ${again_status}), "
                             "the first '${result}'")
    endif()
  endif()
endif()

# A run whose only fault is its status, when LeakSanitizer's exit scan crashed
# and no sanitizer reported anything, says so in the words scripts/test looks
# for before it runs a failed test again.
if(problems STREQUAL "\n  the program ended with status ${status}"
   AND err MATCHES "Tracer caught signal|LeakSanitizer has encountered a fatal error"
   AND NOT err MATCHES "ERROR: (AddressSanitizer|LeakSanitizer: detected|UndefinedBehaviorSanitizer)|runtime error:")
  string(APPEND problems "\n  only the leak scan at exit failed")
endif()
if(NOT problems STREQUAL "")
  string(REGEX MATCHALL "[^\n]*ERROR[^\n]*" errors "${err}")
  list(LENGTH errors error_count)
  if(error_count GREATER 20)
    list(SUBLIST errors 0 20 errors)
  endif()
  string(REPLACE ";" "\n  " errors "${errors}")
  message(FATAL_ERROR "${INPUT}:${problems}\nfirst error lines:\n  ${errors}")
endif()
list(LENGTH expected_wins won_count)
if(won_count GREATER 0)
  string(APPEND result "${won_count} levels won as expected")
endif()
message(STATUS "${INPUT}: ${frames} frames, ${result}")
