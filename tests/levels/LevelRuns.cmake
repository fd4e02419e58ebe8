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
