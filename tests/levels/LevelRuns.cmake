# The tests that play the game as a player does: one CTest per scripted level
# (Content/Tarrow/Levels/<name>.input) and per scripted walk through the
# screens (tests/walk/<name>.input), each a headless run of the program judged
# by CheckRun.cmake. Scripts present when CMake configures are picked up
# (re-run CMake after adding one). Included from shell/CMakeLists.txt, where
# the program target is made.
set(level_run_check ${PROJECT_SOURCE_DIR}/tests/levels/CheckRun.cmake)
set(level_run_dir ${CMAKE_CURRENT_BINARY_DIR}/level_runs)
file(MAKE_DIRECTORY ${level_run_dir})
set(level_run_environment
    "SDL_AUDIODRIVER=dummy;OSTRA_ANALYTICS_URL=https://127.0.0.1:9;OSTRA_BACKEND_APP_HOST=https://127.0.0.1:9")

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
endforeach()

# The earlier game's levels (Content/Kessel/Levels/<pack>/<name>.input), each
# played from the shipped demo archive through its play screen. A level may
# have further runs, <name>.<run>.input (e.g. two_ways_round.lost.input, a
# script that loses), tested as kessel_level_<name>_<run>. Each script is
# played twice: both runs must print the same result line.
file(GLOB kessel_level_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Content/Kessel/Levels/*/*.input)
foreach(script IN LISTS kessel_level_scripts)
  get_filename_component(file ${script} NAME)
  string(REGEX REPLACE "\\.input$" "" stem "${file}")
  string(REGEX REPLACE "\\..*$" "" name "${stem}")
  string(REPLACE "." "_" test "${stem}")
  get_filename_component(pack ${script} DIRECTORY)
  get_filename_component(pack ${pack} NAME)
  add_test(NAME kessel_level_${test}
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tarrow> -DCONTENT=${PROJECT_SOURCE_DIR}/Content
                   -DUSER_DIR=${level_run_dir}/kessel_${test} -DINPUT=${script} -DLEVEL=/Levels/${pack}/${name}
                   -DSCENE=kessel -DSCREENSHOT=${level_run_dir}/kessel_${test}.png -DREPEAT=1
                   -P ${level_run_check})
  set_tests_properties(kessel_level_${test} PROPERTIES ENVIRONMENT "${level_run_environment}" TIMEOUT 900
                                                        LABELS "levels")
endforeach()

file(GLOB walk_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/walk/*.input)
foreach(script IN LISTS walk_scripts)
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME tarrow_walk_${name}
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tarrow> -DCONTENT=${PROJECT_SOURCE_DIR}/Content
                   -DUSER_DIR=${level_run_dir}/walk_${name} -DINPUT=${script} -DSCENE=game
                   -DSCREENSHOT=${level_run_dir}/walk_${name}.png -P ${level_run_check})
  set_tests_properties(tarrow_walk_${name} PROPERTIES ENVIRONMENT "${level_run_environment}" TIMEOUT 600
                                                      LABELS "walk")
endforeach()
# The walk through every level of the earlier game plays six levels in one run
# (tools/make_kessel_walk.py): about twelve thousand frames.
if(TEST tarrow_walk_kessel_every_level)
  set_tests_properties(tarrow_walk_kessel_every_level PROPERTIES TIMEOUT 900)
endif()

# The journey (tests/journey/<n>_<name>.input, written by tools/make_journey.py):
# one new player's way through the game from a fresh save, every level entered
# through the menus. The steps run in the order of their numbers, each a run of
# the game from its main menu on the save the step before left (one user
# folder; the first step starts it afresh), so each needs the one before.
file(GLOB journey_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/journey/*.input)
list(SORT journey_scripts COMPARE NATURAL)
set(journey_previous "")
foreach(script IN LISTS journey_scripts)
  get_filename_component(step ${script} NAME_WE)
  set(name tarrow_journey_${step})
  set(arguments -DPROGRAM=$<TARGET_FILE:tarrow> -DCONTENT=${PROJECT_SOURCE_DIR}/Content
                -DUSER_DIR=${level_run_dir}/journey -DINPUT=${script} -DSCENE=game
                -DSCREENSHOT=${level_run_dir}/journey_${step}.png)
  if(NOT journey_previous STREQUAL "")
    list(APPEND arguments -DKEEP_USER=1)
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} ${arguments} -P ${level_run_check})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${level_run_environment}" TIMEOUT 900 LABELS "journey"
                                          FIXTURES_SETUP ${name})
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
set_tests_properties(tarrow_kill_loop PROPERTIES ENVIRONMENT "${level_run_environment}" TIMEOUT 600 LABELS "kill")
