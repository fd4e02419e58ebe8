# The hero's voice in the program: a level start speaks a line with its
# subtitle on screen, and the Voices and Subtitles switches, turned off on the
# settings page, stay off after a restart; a lost level is explained by a line.
#
#   cmake -DPROGRAM=<tarrow> -DCONTENT=<content dir> -DWORK=<fresh folder>
#         -DPLAY_INPUT=<the main menu's Play> -DSETTINGS_INPUT=<taps turning
#         both switches off> -DJOURNEY_SAVE=<the save the journey's first step
#         left> -DJOURNEY_LOG=<that step's debug log>
#         -DLOSS_INPUT=<taps into caverns_01 and a stroke that loses it>
#         -P VoiceRun.cmake
#
# Three headless runs on one user folder:
#  1. a fresh player taps Play, which opens the first level (the way a player
#     comes in, the main menu's first load setting up voices and subtitles):
#     the voice controller picks the chapter's opening line, the sound
#     manager starts it and reports its subtitle (the notice layer logs "SUBTITLE! Text[<line>]"); the last
#     frame, with the subtitle up, is WORK/subtitles_on.png;
#  2. the main menu, its settings page, both switches tapped off: the save
#     holds VoiceOn 0 and SubtitlesOn 0 (read with sqlite3);
#  3. the program again on that save, Play and the same frames: the rows are
#     still 0, and the last frame (WORK/subtitles_off.png) differs from the
#     first run's, whose only difference is the subtitle.
# Then, on a copy of the save the journey's first step left (that step, run by
# its own test, wins Warm Springs: its log must show a win line spoken and
# subtitled), the next run enters caverns_01 through the menus and loses it to the
# ooze: the chapter's opening line and the loss's own line ("black_ooze") are
# spoken and subtitled; the last frame, the loss's subtitle up, is
# WORK/loss.png.
# Every run fails on missing content.
foreach(variable PROGRAM CONTENT WORK PLAY_INPUT SETTINGS_INPUT JOURNEY_SAVE JOURNEY_LOG LOSS_INPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "VoiceRun.cmake needs -D${variable}=...")
  endif()
endforeach()
find_program(SQLITE3 sqlite3)
if(NOT SQLITE3)
  message(FATAL_ERROR "VoiceRun.cmake reads the save with the sqlite3 program")
endif()

set(user "${WORK}/user")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${user}")
# The level opens about frame 345; its line is asked for at once and starts
# 0.75 s after its sound arrives (near frame 460), its subtitle fully faded in
# a quarter of a second later and up for about 2.7 s.
set(level_frames 540)

function(run_program name)
  execute_process(COMMAND "${PROGRAM}" --content "${CONTENT}" --user "${user}" --headless ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(WRITE "${WORK}/${name}.log" "${out}\n--- stderr ---\n${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: the program exited with ${status}; see ${WORK}/${name}.log")
  endif()
  if("${out}${err}" MATCHES "missing content: [^\n]*")
    message(FATAL_ERROR "${name}: ${CMAKE_MATCH_0}")
  endif()
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

function(expect_setting name value)
  execute_process(COMMAND "${SQLITE3}" -readonly "${user}/tarrow-Lite.db"
                          "SELECT Value FROM Settings WHERE Name = '${name}'"
                  RESULT_VARIABLE status OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT found STREQUAL "${value}")
    message(FATAL_ERROR "the save's ${name} is '${found}', expected ${value}")
  endif()
endfunction()

# 1. The opening line of the first chapter, spoken and subtitled.
run_program(level_on --input "${PLAY_INPUT}" --frames ${level_frames} --verbose --screenshot "${WORK}/subtitles_on.png")
if(NOT output MATCHES "SUBTITLE! Text\\[vo_intro_pack_0\\]")
  message(FATAL_ERROR "the level start played no voice line with a subtitle; see ${WORK}/level_on.log")
endif()
expect_setting(VoiceOn 1)
expect_setting(SubtitlesOn 1)

# 2. Both switches off on the settings page.
run_program(settings --frames 700 --input "${SETTINGS_INPUT}")
expect_setting(VoiceOn 0)
expect_setting(SubtitlesOn 0)

# 3. After the restart the switches are still off and no subtitle shows.
run_program(level_off --input "${PLAY_INPUT}" --frames ${level_frames} --verbose --screenshot "${WORK}/subtitles_off.png")
expect_setting(VoiceOn 0)
expect_setting(SubtitlesOn 0)
file(SHA256 "${WORK}/subtitles_on.png" on_digest)
file(SHA256 "${WORK}/subtitles_off.png" off_digest)
if(on_digest STREQUAL off_digest)
  message(FATAL_ERROR "the subtitle still shows with subtitles off (${WORK}/subtitles_off.png)")
endif()

# 4. A loss, explained.
set(user "${WORK}/user_loss")
file(COPY "${JOURNEY_SAVE}/" DESTINATION "${user}")
file(READ "${JOURNEY_LOG}" output)
# Four wins: the win lines come after two to four of them.
if(NOT output MATCHES "SUBTITLE! Text\\[vo_win_0[123]\\]")
  message(FATAL_ERROR "Warm Springs was won without a win line; see ${JOURNEY_LOG}")
endif()
# caverns_01 opens about frame 1115 and is lost near frame 1700; its line
# starts near frame 1760 and stays up for about 2.9 s.
run_program(loss --frames 1820 --input "${LOSS_INPUT}" --verbose --screenshot "${WORK}/loss.png")
if(NOT output MATCHES "SUBTITLE! Text\\[vo_intro_pack_1\\]")
  message(FATAL_ERROR "caverns_01 opened without its chapter's line; see ${WORK}/loss.log")
endif()
if(NOT output MATCHES "SUBTITLE! Text\\[vo_fail_black_ooze\\]")
  message(FATAL_ERROR "the loss played no line for its reason with a subtitle; see ${WORK}/loss.log")
endif()
