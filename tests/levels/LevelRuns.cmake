# The tests that play the game as a player does: one CTest per scripted level
# (Content/Tarrow/Levels/<name>.input) and per scripted walk through the
# screens (tests/walk/<name>.input), each a headless run of the program judged
# by CheckRun.cmake. Scripts present when CMake configures are picked up
# (re-run CMake after adding one). Included from shell/CMakeLists.txt, where
# the program target is made.
set(level_run_check ${PROJECT_SOURCE_DIR}/tests/levels/CheckRun.cmake)
set(level_run_dir ${CMAKE_CURRENT_BINARY_DIR}/level_runs)
file(MAKE_DIRECTORY ${level_run_dir})

# CTest starts the costliest tests first. A fresh build has no timings yet, so
# each scripted run is costed by the frames its script plays (times the plays):
# the long walks then start at once instead of ending the run alone.
function(script_frames script variable)
  file(STRINGS "${script}" frames_line REGEX "^# *frames: *[0-9]+")
  set(frames 0)
  if(frames_line)
    list(GET frames_line 0 frames_line)
    string(REGEX REPLACE "^# *frames: *([0-9]+).*" "\\1" frames "${frames_line}")
  endif()
  set(${variable} ${frames} PARENT_SCOPE)
endfunction()
function(cost_by_frames test script plays)
  script_frames(${script} frames)
  math(EXPR cost "${frames} * ${plays} / 60")
  set_tests_properties(${test} PROPERTIES COST ${cost})
endfunction()
set(level_run_environment
    "SDL_AUDIODRIVER=dummy;OSTRA_ANALYTICS_URL=https://127.0.0.1:9;OSTRA_BACKEND_APP_HOST=https://127.0.0.1:9")
# These runs judge what the program reads, logs, prints and saves, never its
# pixels, yet a third of their time went into the software rasteriser sampling
# textures. They draw with Mesa's texture sampling left out (LP_PERF=no_tex):
# every call of ours and every upload still runs under the sanitizers, and the
# screenshots they leave show flat shapes where the pictures would be. The
# drawing tests, which compare pixels, and the hero's voice run, which compares
# two frames, keep it. The program keeps no compiled shaders while LP_PERF is
# set: the driver would file these under the same keys as full ones.
set(pixels_environment ${level_run_environment})
list(APPEND level_run_environment "LP_PERF=no_tex")

file(GLOB level_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Content/Tarrow/Levels/*.input)
foreach(script IN LISTS level_scripts)
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME tarrow_level_${name}
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tarrow> -DCONTENT=${PROJECT_SOURCE_DIR}/Content
                   -DUSER_DIR=${level_run_dir}/user_${name} -DINPUT=${script} -DLEVEL=/Tarrow/Levels/${name}
                   -DSCREENSHOT=${level_run_dir}/${name}.png -P ${level_run_check})
  # A level runs ~0.1 s per frame under the sanitizers.
  set_tests_properties(tarrow_level_${name} PROPERTIES ENVIRONMENT "${level_run_environment}" TIMEOUT 600
                                                       LABELS "levels")
  cost_by_frames(tarrow_level_${name} ${script} 1)
endforeach()

# A level played at once in another language than the machine's.
add_test(NAME tarrow_level_start_in_japanese
         COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tarrow> -DCONTENT=${PROJECT_SOURCE_DIR}/Content
                 -DUSER_DIR=${level_run_dir}/user_start_in_japanese
                 -DINPUT=${PROJECT_SOURCE_DIR}/tests/levels/start_level_japanese.input
                 -DLEVEL=/Tarrow/Levels/springs_01 -DLOCALE=ja_JP -P ${level_run_check})
set_tests_properties(tarrow_level_start_in_japanese PROPERTIES ENVIRONMENT "${level_run_environment}" TIMEOUT 300
                                                               LABELS "levels")

# The earlier game's levels (Content/Kessel/Levels/<pack>/<name>.input), each
# played from the shipped demo archive through its play screen. A level may
# have further runs, <name>.<run>.input (e.g. two_ways_round.lost.input, a
# script that loses), tested as kessel_level_<name>_<run>. Each script is
# played twice: both runs must print the same result line. The secret levels
# lie outside the pack folders (Content/Kessel/Levels/<name>.input, at the
# paths the main menu's hidden sequences start); a level there is played when
# the seed database lists it.
file(GLOB kessel_level_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Content/Kessel/Levels/*/*.input)
file(GLOB kessel_loose_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Content/Kessel/Levels/*.input)
file(READ ${PROJECT_SOURCE_DIR}/Content/Kessel/Data/kessel-demo.sql kessel_seed_sql)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/Content/Kessel/Data/kessel-demo.sql)
foreach(script IN LISTS kessel_loose_scripts)
  get_filename_component(file ${script} NAME)
  string(REGEX REPLACE "\\..*$" "" name "${file}")
  string(FIND "${kessel_seed_sql}" "'/Levels/${name}'" listed)
  if(NOT listed EQUAL -1)
    list(APPEND kessel_level_scripts ${script})
  endif()
endforeach()
foreach(script IN LISTS kessel_level_scripts)
  get_filename_component(file ${script} NAME)
  string(REGEX REPLACE "\\.input$" "" stem "${file}")
  string(REGEX REPLACE "\\..*$" "" name "${stem}")
  string(REPLACE "." "_" test "${stem}")
  get_filename_component(folder ${script} DIRECTORY)
  file(RELATIVE_PATH level ${PROJECT_SOURCE_DIR}/Content/Kessel ${folder}/${name})
  add_test(NAME kessel_level_${test}
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tarrow> -DCONTENT=${PROJECT_SOURCE_DIR}/Content
                   -DUSER_DIR=${level_run_dir}/kessel_${test} -DINPUT=${script} -DLEVEL=/${level}
                   -DSCENE=kessel -DSCREENSHOT=${level_run_dir}/kessel_${test}.png -DREPEAT=1
                   -P ${level_run_check})
  set_tests_properties(kessel_level_${test} PROPERTIES ENVIRONMENT "${level_run_environment}" TIMEOUT 900
                                                        LABELS "levels")
  cost_by_frames(kessel_level_${test} ${script} 2)
endforeach()

# A walk whose header names "# locales: L1 L2 ..." is played once per locale
# (--locale), as tarrow_walk_<name>_<locale>.
file(GLOB walk_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/walk/*.input)
foreach(script IN LISTS walk_scripts)
  get_filename_component(name ${script} NAME_WE)
  file(STRINGS ${script} walk_locales REGEX "^# *locales:")
  if(walk_locales)
    list(GET walk_locales 0 walk_locales)
    string(REGEX REPLACE "^# *locales: *" "" walk_locales "${walk_locales}")
    separate_arguments(walk_locales)
  else()
    set(walk_locales "-")
  endif()
  foreach(locale IN LISTS walk_locales)
    if(locale STREQUAL "-")
      set(test tarrow_walk_${name})
      set(locale_argument "")
    else()
      set(test tarrow_walk_${name}_${locale})
      set(locale_argument -DLOCALE=${locale})
    endif()
    add_test(NAME ${test}
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tarrow> -DCONTENT=${PROJECT_SOURCE_DIR}/Content
                     -DUSER_DIR=${level_run_dir}/${test} -DINPUT=${script} -DSCENE=game ${locale_argument}
                     -DSCREENSHOT=${level_run_dir}/${test}.png -P ${level_run_check})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${level_run_environment}" TIMEOUT 600 LABELS "walk")
    cost_by_frames(${test} ${script} 1)
  endforeach()
endforeach()
# The walks through every level of the earlier game (tools/make_kessel_walk.py)
# each play up to a dozen levels in one run, up to about seventeen thousand
# frames; they run side by side, each from a fresh save.
foreach(script IN LISTS walk_scripts)
  get_filename_component(name ${script} NAME_WE)
  if(name MATCHES "^kessel_every_level" AND TEST tarrow_walk_${name})
    set_tests_properties(tarrow_walk_${name} PROPERTIES TIMEOUT 900)
  endif()
endforeach()

# The journey (tests/journey/<n>_<name>.input, written by tools/make_journey.py):
# one new player's way through the game from a fresh save, every level entered
# through the menus. The steps run in the order of their numbers, each a run of
# the game from its main menu on the save the step before left (one user
# folder; the first step starts it afresh), so each needs the one before.
file(GLOB journey_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/journey/*.input)
list(SORT journey_scripts COMPARE NATURAL)
set(journey_frames 0)
foreach(script IN LISTS journey_scripts)
  script_frames(${script} frames)
  math(EXPR journey_frames "${journey_frames} + ${frames}")
endforeach()
math(EXPR journey_cost "${journey_frames} / 60")
set(journey_previous "")
foreach(script IN LISTS journey_scripts)
  get_filename_component(step ${script} NAME_WE)
  set(name tarrow_journey_${step})
  set(arguments -DPROGRAM=$<TARGET_FILE:tarrow> -DCONTENT=${PROJECT_SOURCE_DIR}/Content
                -DUSER_DIR=${level_run_dir}/journey -DINPUT=${script} -DSCENE=game
                -DSCREENSHOT=${level_run_dir}/journey_${step}.png)
  if(NOT journey_previous STREQUAL "")
    list(APPEND arguments -DKEEP_USER=1)
  else()
    # The hero's voice test goes on from the first step's save and log.
    list(APPEND arguments -DKEEP_SAVE=${level_run_dir}/journey_after_${step} -DKEEP_LOG=${level_run_dir}/journey_${step}.log)
    set(journey_first ${name})
    set(journey_first_step ${step})
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} ${arguments} -P ${level_run_check})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${level_run_environment}" TIMEOUT 900 LABELS "journey"
                                          FIXTURES_SETUP ${name})
  # A step waits for the one before, so the whole way costs each step.
  set_tests_properties(${name} PROPERTIES COST ${journey_cost})
  if(NOT journey_previous STREQUAL "")
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${journey_previous})
  endif()
  set(journey_previous ${name})
endforeach()

# The save against kill -9: the program killed at random moments of a win, on
# one save, each kill followed by a check of the save (tests/shell/kill_loop.sh).
add_test(NAME tarrow_kill_loop
         COMMAND ${PROJECT_SOURCE_DIR}/tests/shell/kill_loop.sh $<TARGET_FILE:tarrow> ${PROJECT_SOURCE_DIR}/Content
                 20 240)
set_tests_properties(tarrow_kill_loop PROPERTIES ENVIRONMENT "${level_run_environment}" TIMEOUT 600 LABELS "kill"
                                                 COST 180)

# The editor's screens by taps: palette, object editor and path editor, each
# left by its Back button, the object's and the level's Save writing into a
# user folder given relative to the run's folder (tests/game/editor/EditorWalk.cmake).
add_test(NAME tarrow_walk_editor_screens
         COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tarrow> -DCONTENT=${PROJECT_SOURCE_DIR}/Content
                 -DWORK=${level_run_dir}/editor_walk -DINPUT=${PROJECT_SOURCE_DIR}/tests/game/editor/editor_walk.input
                 -P ${PROJECT_SOURCE_DIR}/tests/game/editor/EditorWalk.cmake)
set_tests_properties(tarrow_walk_editor_screens PROPERTIES ENVIRONMENT "${level_run_environment}" TIMEOUT 600
                                                           LABELS "walk")

# The hero's voice: a level start and a loss speak with their subtitles, and the
# Voices and Subtitles switches stay off after a restart (tests/game/screens/VoiceRun.cmake).
# The loss is played on the save the journey's first step left, whose log shows
# its win lines, rather than winning that chapter once more.
add_test(NAME tarrow_voice_lines
         COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tarrow> -DCONTENT=${PROJECT_SOURCE_DIR}/Content
                 -DWORK=${level_run_dir}/voice_lines
                 -DSETTINGS_INPUT=${PROJECT_SOURCE_DIR}/tests/game/screens/voice_switches_off.input
                 -DPLAY_INPUT=${PROJECT_SOURCE_DIR}/tests/game/screens/voice_first_play.input
                 -DJOURNEY_SAVE=${level_run_dir}/journey_after_${journey_first_step}
                 -DJOURNEY_LOG=${level_run_dir}/journey_${journey_first_step}.log
                 -DLOSS_INPUT=${PROJECT_SOURCE_DIR}/tests/game/screens/voice_loss_caverns_01.input
                 -P ${PROJECT_SOURCE_DIR}/tests/game/screens/VoiceRun.cmake)
set_tests_properties(tarrow_voice_lines PROPERTIES ENVIRONMENT "${pixels_environment}" TIMEOUT 600 LABELS "walk"
                                                   COST 60 FIXTURES_REQUIRED ${journey_first})
