# Links planted in the user's folder under the name of every file the program
# writes there (and of the screenshot) must not carry a write outside it: the
# program runs the game's menu with the cloud mirror on and the earlier game's
# hand-over, then the folder the links point into must still be empty.
# Then links planted in place of the folders it writes into (Caches, Tarrow,
# VALT, and the voice folder in the middle of the voice pack's path) point at
# trees of someone's own files: a plain start, the earlier game's start and a
# voice-pack install must leave every one of those files as it was, and each
# refusal is logged.
#   -DPROGRAM=... -DCONTENT=... -DWORK=<a folder this test owns>
file(REMOVE_RECURSE "${WORK}")
set(user "${WORK}/user")
set(outside "${WORK}/outside")
file(MAKE_DIRECTORY "${user}/Caches" "${user}/VALT" "${user}/Tarrow/Music" "${outside}")
set(planted
    Caches/install-identifier
    Caches/analyticsQueue.plist
    CloudKeyValueStore.dat
    VALT/DeruzEzuvContent-Final.zip
    Tarrow/Music/kessel_theme.ogg
    Tarrow/Music/kessel_levels.ogg
    deruz-ezuv.db
    Kessel.sqlite
    shot.png)
foreach(name IN LISTS planted)
  string(REPLACE "/" "_" flat "${name}")
  file(CREATE_LINK "${outside}/${flat}" "${user}/${name}" SYMBOLIC)
endforeach()

set(runs "--frames|90|--cloud|--screenshot|${user}/shot.png" "--scene|kessel|--frames|150")
foreach(run IN LISTS runs)
  string(REPLACE "|" ";" options "${run}")
  execute_process(COMMAND "${PROGRAM}" --content "${CONTENT}" --user "${user}" --headless ${options}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${run}: the program ended with '${status}'\n${err}")
  endif()
  if(run MATCHES "screenshot" AND NOT err MATCHES "could not write the screenshot [^\n]*shot.png: is a symbolic link")
    message(FATAL_ERROR "${run}: the refused screenshot was not reported:\n${out}\n${err}")
  endif()
  file(GLOB_RECURSE written LIST_DIRECTORIES true "${outside}/*")
  if(written)
    message(FATAL_ERROR "${run}: written outside the user's folder: ${written}\n${err}")
  endif()
endforeach()

# Every entry below `folder`, a file with its bytes' digest, sorted.
function(snapshot folder out)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${folder}/*")
  set(result "")
  foreach(entry IN LISTS entries)
    file(RELATIVE_PATH name "${folder}" "${entry}")
    if(IS_DIRECTORY "${entry}" OR IS_SYMLINK "${entry}")
      list(APPEND result "${name}")
    else()
      file(MD5 "${entry}" digest)
      list(APPEND result "${name}=${digest}")
    endif()
  endforeach()
  list(SORT result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Runs the program on `user` with the options (joined by '|'), then checks that
# the tree below `outside` is as it was and that the log names `refused`.
function(run_beside user outside refused run)
  snapshot("${outside}" before)
  string(REPLACE "|" ";" options "${run}")
  execute_process(COMMAND "${PROGRAM}" --content "${CONTENT}" --user "${user}" --headless ${options}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${run}: the program ended with '${status}'\n${err}")
  endif()
  snapshot("${outside}" after)
  if(NOT before STREQUAL after)
    message(FATAL_ERROR "${run}: the files a link points at changed\n  before: ${before}\n  after:  ${after}")
  endif()
  foreach(name IN LISTS refused)
    if(NOT err MATCHES "${name}: is a link; it is not followed")
      message(FATAL_ERROR "${run}: the link at ${name} was not reported as refused:\n${err}")
    endif()
  endforeach()
endfunction()

# Folders the program writes into, each replaced by a link to a tree of someone's own files.
set(user "${WORK}/linked_folders/user")
set(outside "${WORK}/linked_folders/outside")
file(MAKE_DIRECTORY "${user}")
foreach(folder Caches Tarrow VALT)
  file(WRITE "${outside}/${folder}/keep/file" "precious")
  file(CREATE_LINK "${outside}/${folder}" "${user}/${folder}" SYMBOLIC)
endforeach()
# Not a queue file: a start would set it aside, a save replace it, an empty queue remove it.
file(WRITE "${outside}/Caches/analyticsQueue.plist" "precious, not a property list")
run_beside("${user}" "${outside}" "user/Caches;user/Tarrow;user/VALT" "--frames|90")
run_beside("${user}" "${outside}" "user/Tarrow" "--scene|kessel|--frames|150")

# The voice folder, in the middle of the installed pack's path, replaced by a
# link: the install asked for by the voice-pack script must not empty the tree.
set(user "${WORK}/linked_voice_folder/user")
set(outside "${WORK}/linked_voice_folder/outside")
file(MAKE_DIRECTORY "${user}/VALT")
file(WRITE "${outside}/Content/keep/file" "precious")
file(CREATE_LINK "${outside}" "${user}/VALT/Localized_VO" SYMBOLIC)
run_beside("${user}" "${outside}" "VALT/Localized_VO"
           "--locale|en_US|--input|${CMAKE_CURRENT_LIST_DIR}/../VoicePackHeard.input|--frames|1200")
