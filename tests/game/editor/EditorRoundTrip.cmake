# A shipped level edited in the level editor, saved into the user's folder,
# opened again after a restart and won: headless runs of the program sharing
# one user folder.
#
#   cmake -DPROGRAM=<tarrow> -DCONTENT=<content dir> -DUSER_DIR=<fresh folder>
#         -DEDIT_INPUT=<editor script> -DPLAY_INPUT=<level solution script>
#         -DSCREENSHOTS=<folder> -P EditorRoundTrip.cmake
#
# The runs read a content tree whose level folder holds springs_01 alone
# (SingleLevelContent.cmake), so the editor's list shows it alone, in its
# middle, and whose object folder lists the door alone, so the palette shows
# it in its first place; the other object definitions are read from copies in
# the user's folder, as the program reads what the editor saved there.
# 1. The level maker opens the editor with --editor, picks the level, adds an
#    object from the palette and saves.
# 2. A restart with --editor lists the level again, and opening it reads the
#    saved object file from the user's folder.
# 3. The level is played from its path with its solution and must be won; the
#    object file played is the user's.
# 4. In the editor again, a track is laid between two of its objects and saved
#    (the saved level names the track pieces), and the palette is opened.
# Every run fails on missing content and on a non-zero status.
foreach(required PROGRAM CONTENT USER_DIR EDIT_INPUT PLAY_INPUT SCREENSHOTS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "EditorRoundTrip.cmake needs -D${required}=...")
  endif()
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/SingleLevelContent.cmake")

set(level springs_01)
set(levels "${USER_DIR}/Tarrow/Levels")
set(tree "${SCREENSHOTS}/content")
file(REMOVE_RECURSE "${USER_DIR}")
file(MAKE_DIRECTORY "${SCREENSHOTS}")
single_level_content("${tree}" "${CONTENT}" ${level})
file(REMOVE "${tree}/Tarrow/Objects")
file(MAKE_DIRECTORY "${tree}/Tarrow/Objects" "${USER_DIR}/Tarrow/Objects")
file(GLOB objects RELATIVE "${CONTENT}/Tarrow/Objects" "${CONTENT}/Tarrow/Objects/*")
foreach(entry IN LISTS objects)
  if(entry STREQUAL "door.hs" OR NOT entry MATCHES "\\.hs$")
    file(CREATE_LINK "${CONTENT}/Tarrow/Objects/${entry}" "${tree}/Tarrow/Objects/${entry}" SYMBOLIC)
  else()
    configure_file("${CONTENT}/Tarrow/Objects/${entry}" "${USER_DIR}/Tarrow/Objects/${entry}" COPYONLY)
  endif()
endforeach()

set(problems "")
function(run_program name)
  execute_process(COMMAND "${PROGRAM}" --content "${tree}" --user "${USER_DIR}" --headless --verbose
                          --screenshot "${SCREENSHOTS}/${name}.png" ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCHALL "[^\n]*missing content:[^\n]*" missing "${err}")
  list(REMOVE_DUPLICATES missing)
  foreach(line IN LISTS missing)
    string(APPEND problems "\n  ${name}: ${line}")
  endforeach()
  if(NOT status EQUAL 0)
    string(APPEND problems "\n  ${name}: the program ended with status ${status}")
  endif()
  set(problems "${problems}" PARENT_SCOPE)
  set(run_out "${out}" PARENT_SCOPE)
  set(run_err "${err}" PARENT_SCOPE)
endfunction()

# 1. Edit and save.
run_program(edit --editor --input "${EDIT_INPUT}" --frames 450)
if(NOT EXISTS "${levels}/${level}.xml")
  message(FATAL_ERROR "the editor's Save wrote no ${levels}/${level}.xml:${problems}")
endif()
file(READ "${levels}/${level}.xml" saved)
file(READ "${CONTENT}/Tarrow/Levels/${level}.xml" shipped)
string(REGEX MATCHALL "<Object name=" saved_objects "${saved}")
string(REGEX MATCHALL "<Object name=" shipped_objects "${shipped}")
list(LENGTH saved_objects saved_count)
list(LENGTH shipped_objects shipped_count)
math(EXPR wanted "${shipped_count} + 1")
if(NOT saved_count EQUAL wanted)
  string(APPEND problems "\n  edit: the saved level holds ${saved_count} objects, the shipped one ${shipped_count}")
endif()

# 2. Restart: listed, and opened from the user's folder.
file(WRITE "${SCREENSHOTS}/reopen.input" "70 0 down 160 244\n71 0 up 160 244\n")
run_program(reopen --editor --input "${SCREENSHOTS}/reopen.input" --frames 200)
string(FIND "${run_err}" " --> /Tarrow/Levels/${level}.png" listed)
if(listed EQUAL -1)
  string(APPEND problems "\n  reopen: the level list does not show ${level}")
endif()
string(FIND "${run_err}" "_readSuccess('/Tarrow/Levels/${level}.xml')" read)
string(FIND "${run_err}" "UserLevelSource: /Tarrow/Levels/${level}.xml from ${levels}/${level}.xml" from_user)
if(read EQUAL -1 OR from_user EQUAL -1)
  string(APPEND problems "\n  reopen: the editor did not read ${level}.xml from the user's folder")
endif()

# 3. Play it to the end.
file(STRINGS "${PLAY_INPUT}" frames_line REGEX "^# *frames: *[0-9]+")
string(REGEX REPLACE "^# *frames: *([0-9]+).*" "\\1" frames "${frames_line}")
run_program(play --level /Tarrow/Levels/${level} --input "${PLAY_INPUT}" --frames ${frames})
string(FIND "${run_out}" "level /Tarrow/Levels/${level}: won" won)
if(won EQUAL -1)
  string(APPEND problems "\n  play: not won: ${run_out}")
endif()
string(FIND "${run_err}" "UserLevelSource: /Tarrow/Levels/${level}.xml from ${levels}/${level}.xml" played_user)
if(played_user EQUAL -1)
  string(APPEND problems "\n  play: the level played was not the one saved in the user's folder")
endif()

# 4. Lay a track, save, open the palette.
run_program(track --editor --input "${CMAKE_CURRENT_LIST_DIR}/editor_lay_track.input" --frames 480)
file(READ "${levels}/${level}.xml" saved)
string(REGEX MATCHALL "/Tarrow/Objects/path_locking_mid.hs" pieces "${saved}")
list(LENGTH pieces piece_count)
if(piece_count LESS 2)
  string(APPEND problems "\n  track: the saved level holds ${piece_count} track pieces")
endif()

if(problems)
  message(FATAL_ERROR "the editor's level did not make the round trip:${problems}")
endif()
