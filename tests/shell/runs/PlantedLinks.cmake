# Links planted in the user's folder under the name of every file the program
# writes there (and of the screenshot) must not carry a write outside it: the
# program runs the game's menu with the cloud mirror on and the earlier game's
# hand-over, then the folder the links point into must still be empty.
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
