# The editor's screens walked by taps in one headless run (editor_walk.input):
# level list, level editor, palette and its Back, object editor and its Save
# and Back, path editor and its Back, the level editor's Save. The user's
# folder is given relative to the run's working folder, as a maker may type it.
# The run reads a content tree whose level folder holds the walked level alone
# (SingleLevelContent.cmake), so the level list shows it alone, in its middle.
#
#   cmake -DPROGRAM=<tarrow> -DCONTENT=<content dir> -DWORK=<fresh folder>
#         -DINPUT=<editor_walk.input> -P EditorWalk.cmake
#
# Fails on missing content, a non-zero status, a file the walk should have
# written and did not, and anything made at the file system's root under the
# user folder's name.
foreach(required PROGRAM CONTENT WORK INPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "EditorWalk.cmake needs -D${required}=...")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/SingleLevelContent.cmake")

set(user editor-walk-user)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
single_level_content("${WORK}/content" "${CONTENT}" s2_rollercoaster_the_level)
set(stray_before FALSE)
if(EXISTS "/${user}")
  set(stray_before TRUE)
endif()

file(STRINGS "${INPUT}" frames_line REGEX "^# *frames: *[0-9]+")
string(REGEX REPLACE "^# *frames: *([0-9]+).*" "\\1" frames "${frames_line}")

execute_process(COMMAND "${PROGRAM}" --content "${WORK}/content" --user "${user}" --headless --editor
                        --input "${INPUT}" --frames ${frames} --screenshot "${WORK}/end.png"
                WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)

set(problems "")
if(NOT status EQUAL 0)
  string(APPEND problems "\n  the program ended with status ${status}")
endif()
string(REGEX MATCHALL "[^\n]*missing content:[^\n]*" missing "${err}")
list(REMOVE_DUPLICATES missing)
foreach(line IN LISTS missing)
  string(APPEND problems "\n  ${line}")
endforeach()

set(object "${WORK}/${user}/Tarrow/Objects/star_seed.hs")
if(NOT EXISTS "${object}")
  string(APPEND problems "\n  the object editor's Save wrote no ${object} (palette Back or the Save button ignored)")
else()
  file(READ "${object}" text)
  if(NOT text MATCHES "<InteractiveObject>" OR NOT text MATCHES "<Shapes>")
    string(APPEND problems "\n  ${object} is no object definition")
  endif()
endif()
set(level "${WORK}/${user}/Tarrow/Levels/s2_rollercoaster_the_level.xml")
if(NOT EXISTS "${level}")
  string(APPEND problems "\n  the level editor's Save wrote no ${level} (an editor screen's Back ignored)")
endif()
if(NOT stray_before AND EXISTS "/${user}")
  string(APPEND problems "\n  /${user} was made at the file system's root")
endif()

if(problems)
  message(FATAL_ERROR "the editor walk went wrong:${problems}")
endif()
