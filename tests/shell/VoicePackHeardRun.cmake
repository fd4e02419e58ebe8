# Runs the program on VoicePackHeard.input in a fresh user folder and judges its log: the
# voice pack was installed into the user's folder, and a voice line was read under the
# language's "Localized" folder, which only the installed pack holds (the bundle has none).
# Then a start offline that quits at once must leave the installed pack whole.
#
#   cmake -DPROGRAM=<tarrow> -DCONTENT=<content dir> -DUSER_DIR=<fresh folder>
#         -DINPUT=<script> -DSCREENSHOT=<png> -P VoicePackHeardRun.cmake
foreach(required PROGRAM CONTENT USER_DIR INPUT SCREENSHOT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "VoicePackHeardRun.cmake needs -D${required}=...")
  endif()
endforeach()

set(voices /Tarrow/Audio/VO)
set(pack_content ${USER_DIR}/VALT/Localized_VO/Content)
file(REMOVE_RECURSE "${USER_DIR}")
file(MAKE_DIRECTORY "${USER_DIR}")
execute_process(COMMAND "${PROGRAM}" --content "${CONTENT}" --user "${USER_DIR}" --headless --locale en_US
                        --input "${INPUT}" --frames 1500 --verbose --screenshot "${SCREENSHOT}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)

set(problems "")
if(NOT status EQUAL 0)
  string(APPEND problems "\n  the program ended with status ${status}")
endif()
string(REGEX MATCHALL "[^\n]*missing content:[^\n]*" missing "${err}")
foreach(line IN LISTS missing)
  string(APPEND problems "\n  ${line}")
endforeach()
if(IS_DIRECTORY "${CONTENT}${voices}/Localized")
  string(APPEND problems "\n  the bundle has ${voices}/Localized: a read there proves nothing")
endif()
string(FIND "${err}" "Kicking off download for asset: LocalizedVO-de" fetched)
string(FIND "${err}" "Download Succeeded for Voice Over" installed)
if(fetched EQUAL -1 OR installed EQUAL -1)
  string(APPEND problems "\n  the German voice pack was not fetched and installed")
endif()
string(REGEX MATCHALL "_readSuccess\\('${voices}/Localized/[^']+'\\)" lines "${err}")
if(NOT lines)
  string(APPEND problems "\n  no voice line was read from the pack")
endif()
foreach(line IN LISTS lines)
  string(REGEX REPLACE "_readSuccess\\('${voices}/(Localized/[^']+)'\\)" "\\1" file "${line}")
  if(NOT EXISTS "${pack_content}${voices}/${file}")
    string(APPEND problems "\n  ${voices}/${file} was read but is not in the installed pack")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "voice pack run:${problems}")
endif()
message(STATUS "voice lines read from the pack: ${lines}")

# The next start in German, offline (the asset service named is out of reach),
# quits at once: the installed pack, which no download replaced, stays whole.
file(GLOB_RECURSE pack_before RELATIVE "${pack_content}" "${pack_content}/*")
execute_process(COMMAND "${PROGRAM}" --content "${CONTENT}" --user "${USER_DIR}" --headless --locale de_DE
                        --asset-server http://127.0.0.1:9/valt/api/ --network-host 127.0.0.1:9 --frames 120 --verbose
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB_RECURSE pack_after RELATIVE "${pack_content}" "${pack_content}/*")
if(NOT status EQUAL 0)
  string(APPEND problems "\n  the offline start ended with status ${status}")
endif()
if(NOT err MATCHES "stopAllDownloads")
  string(APPEND problems "\n  the offline start stopped no downloads at its end")
endif()
if(NOT pack_before OR NOT pack_after STREQUAL pack_before)
  list(LENGTH pack_before before_count)
  list(LENGTH pack_after after_count)
  string(APPEND problems "\n  an offline start and quit left ${after_count} of the pack's ${before_count} files")
endif()
if(problems)
  message(FATAL_ERROR "voice pack run:${problems}")
endif()
