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

# A journey: steps that share one player's save, in order, each needing the
# one before it. A level step names its level; a walk step names none.
set(journey_steps
    "springs_04|${PROJECT_SOURCE_DIR}/Content/Tarrow/Levels/springs_04.input"
    "caverns_02|${PROJECT_SOURCE_DIR}/Content/Tarrow/Levels/caverns_02.input"
    "mirror_02|${PROJECT_SOURCE_DIR}/tests/journey/3_mirror_02_and_story.input"
    "|${PROJECT_SOURCE_DIR}/tests/journey/4_album_bonus_level.input")
set(journey_previous "")
set(journey_number 0)
foreach(step IN LISTS journey_steps)
  math(EXPR journey_number "${journey_number} + 1")
  string(REPLACE "|" ";" step "${step}")
  list(GET step 0 level)
  list(GET step 1 script)
  set(name tarrow_journey_${journey_number})
  set(arguments -DPROGRAM=$<TARGET_FILE:tarrow> -DCONTENT=${PROJECT_SOURCE_DIR}/Content
                -DUSER_DIR=${level_run_dir}/journey -DINPUT=${script}
                -DSCREENSHOT=${level_run_dir}/journey_${journey_number}.png)
  if(level STREQUAL "")
    list(APPEND arguments -DSCENE=game)
  else()
    list(APPEND arguments -DLEVEL=/Tarrow/Levels/${level})
  endif()
  if(NOT journey_previous STREQUAL "")
    list(APPEND arguments -DKEEP_USER=1)
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} ${arguments} -P ${level_run_check})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${level_run_environment}" TIMEOUT 600 LABELS "journey"
                                          FIXTURES_SETUP ${name})
  if(NOT journey_previous STREQUAL "")
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${journey_previous})
  endif()
  set(journey_previous ${name})
endforeach()
