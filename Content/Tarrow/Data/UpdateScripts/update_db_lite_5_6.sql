-- Version 5 to 6: the voice lines. Written by tools/make_seed_database.py
-- from tools/make_voices.py; run it instead of editing.
-- The table holds the game's lines only, never the player's: it is
-- replaced whole, and the step can run again harmlessly.
DELETE FROM VoiceInfo;
-- Voice lines: written by tools/make_seed_database.py from tools/make_voices.py.
INSERT INTO VoiceInfo (ID, Filename, Character, LineType, Location, NextLine, IsReply, AppearFromPack, NextLineDelay) VALUES
    (1, 'vo_intro_01', 'Rolf', 'LevelIntro', NULL, NULL, 0, 0, NULL),
    (2, 'vo_intro_02', 'Brassard', 'LevelIntro', NULL, NULL, 0, 0, NULL),
    (3, 'vo_intro_03', 'Vex', 'LevelIntro', NULL, 'vo_intro_03_reply', 0, 0, 0.3),
    (4, 'vo_intro_03_reply', 'Rolf', 'LevelIntro', NULL, NULL, 1, 0, NULL),
    (5, 'vo_intro_pack', 'Rolf', 'LevelIntro', 'intro_pack', NULL, 0, 0, NULL),
    (6, 'vo_intro_pack_0', 'Rolf', 'LevelIntro', 'intro_pack_0', NULL, 0, 0, NULL),
    (7, 'vo_intro_pack_1', 'Rolf', 'LevelIntro', 'intro_pack_1', NULL, 0, 1, NULL),
    (8, 'vo_intro_pack_2', 'Rolf', 'LevelIntro', 'intro_pack_2', NULL, 0, 2, NULL),
    (9, 'vo_intro_bonus_01', 'Rolf', 'LevelIntro_Bonus', NULL, NULL, 0, 0, NULL),
    (10, 'vo_win_01', 'Rolf', 'LevelWin', NULL, NULL, 0, 0, NULL),
    (11, 'vo_win_02', 'Brassard', 'LevelWin', NULL, NULL, 0, 0, NULL),
    (12, 'vo_win_03', 'Rolf', 'LevelWin', NULL, 'vo_win_03_reply', 0, 0, 0.4),
    (13, 'vo_win_03_reply', 'Vex', 'LevelWin', NULL, NULL, 1, 0, NULL),
    (14, 'vo_win_bonus_01', 'Rolf', 'LevelWin_Bonus', NULL, NULL, 0, 0, NULL),
    (15, 'vo_fail_01', 'Rolf', 'LevelFail', NULL, NULL, 0, 0, NULL),
    (16, 'vo_fail_02', 'Brassard', 'LevelFail', NULL, NULL, 0, 0, NULL),
    (17, 'vo_fail_hot_ooze', 'Rolf', 'LevelFail', 'hot_ooze', NULL, 0, 0, NULL),
    (18, 'vo_fail_cold_ooze', 'Rolf', 'LevelFail', 'cold_ooze', NULL, 0, 0, NULL),
    (19, 'vo_fail_black_ooze', 'Vex', 'LevelFail', 'black_ooze', NULL, 0, 0, NULL),
    (20, 'vo_fail_out_of_water', 'Rolf', 'LevelFail', 'out_of_water', NULL, 0, 0, NULL),
    (21, 'vo_fail_out_of_steam', 'Rolf', 'LevelFail', 'out_of_steam', NULL, 0, 0, NULL),
    (22, 'vo_fail_bonus_01', 'Rolf', 'LevelFail_Bonus', NULL, NULL, 0, 0, NULL),
    (23, 'vo_idle_01', 'Rolf', 'IdleBark', NULL, NULL, 0, 0, NULL),
    (24, 'vo_idle_02', 'Brassard', 'IdleBark', NULL, NULL, 0, 0, NULL),
    (25, 'vo_idle_03', 'Vex', 'IdleBark', NULL, NULL, 0, 0, NULL),
    (26, 'vo_idle_bonus_01', 'Rolf', 'IdleBark_Bonus', NULL, NULL, 0, 0, NULL),
    (27, 'vo_voice_on', 'Rolf', 'LevelEvent', 'got_goblin', NULL, 0, 0, NULL);
-- End of the voice lines.
UPDATE Settings SET Value = '6' WHERE Name = 'DatabaseVersion';
