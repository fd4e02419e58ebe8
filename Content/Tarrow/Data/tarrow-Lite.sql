-- The seed save database, as SQL. Running this file on an empty database
-- gives the seed tarrow-Lite.db: every table of the save database with the
-- rows a new player starts from.
--
-- Rows are found by their name columns; ID only orders them (levels within a
-- pack, packs within a storyline). Packs with a negative ID are in no list.
-- Storyline 1000 is the main storyline.

CREATE TABLE LevelPackInfo (
    ID INTEGER,
    Storyline INTEGER,
    PackName TEXT,
    Hidden INTEGER DEFAULT 0,
    Unlocked INTEGER DEFAULT 0,
    StarsRequired INTEGER DEFAULT 0,
    TitleText TEXT,
    SubtitleText TEXT,
    LockedText TEXT,
    MainTexture TEXT,
    FrameTexture TEXT,
    LockedTexture TEXT,
    IsLevelPack INTEGER DEFAULT 1,
    FB_AlbumName TEXT
);

CREATE TABLE LevelInfo (
    ID INTEGER,
    Name TEXT,
    Filename TEXT,
    PackName TEXT,
    Stars INTEGER DEFAULT 0,
    Unlocked INTEGER DEFAULT 0,
    TimesPlayed INTEGER DEFAULT 0,
    TimesFinished INTEGER DEFAULT 0,
    ParTime INTEGER DEFAULT 0,
    BestScore INTEGER DEFAULT 0,
    CollectibleFound TEXT DEFAULT '',
    PlayTime INTEGER DEFAULT 0,
    TimesRetried INTEGER DEFAULT 0,
    IgnoreInStarCount INTEGER DEFAULT 0,
    Type INTEGER DEFAULT 0,
    StartDate TEXT DEFAULT '',
    EndDate TEXT DEFAULT '',
    Available INTEGER DEFAULT 1,
    IsBonus INTEGER DEFAULT 0,
    ForceVO INTEGER DEFAULT 0
);

CREATE TABLE Settings (
    Name TEXT,
    Value TEXT
);

CREATE TABLE PlayerData (
    ID INTEGER,
    EventName TEXT,
    EventValue INTEGER DEFAULT 0,
    EventStringValue TEXT DEFAULT ''
);

CREATE TABLE HubInfo (
    ID INTEGER,
    Storyline INTEGER,
    TitleTexture TEXT,
    MainTexture TEXT,
    FrameTexture TEXT,
    TextColor TEXT,
    TextLine1 TEXT,
    TextLine2 TEXT,
    StarCharacter TEXT,
    ItemCharacter TEXT,
    StarSQL1 TEXT,
    StarSQL2 TEXT,
    ItemSQL1 TEXT,
    ItemSQL2 TEXT,
    TextButton TEXT,
    AlertText TEXT,
    Unlocked INTEGER DEFAULT 0
);

CREATE TABLE CollectibleInfo (
    ID INTEGER,
    Unlocked INTEGER DEFAULT 0,
    HasViewed INTEGER DEFAULT 0,
    Type INTEGER DEFAULT -1,
    IconTexture TEXT,
    FullTexture TEXT,
    BaseName TEXT,
    LevelFile TEXT
);

CREATE TABLE Achievements (
    ID TEXT,
    Hidden INTEGER DEFAULT 0,
    PreEarnedDescription TEXT,
    EarnedDescription TEXT,
    Image TEXT,
    Points INTEGER DEFAULT 0,
    PercentComplete REAL DEFAULT 0,
    SortingGroup INTEGER DEFAULT 0,
    FacebookDescription TEXT,
    LevelFile TEXT DEFAULT '',
    HasViewed INTEGER DEFAULT 0
);

CREATE TABLE VoiceInfo (
    ID INTEGER,
    Filename TEXT,
    Character TEXT,
    LineType TEXT,
    Location TEXT,
    NextLine INTEGER DEFAULT -1,
    IsReply INTEGER DEFAULT 0,
    AppearFromPack INTEGER DEFAULT 0,
    NextLineDelay REAL DEFAULT 0
);

-- Settings: every value is an integer held as text.
INSERT INTO Settings (Name, Value) VALUES
    ('DatabaseVersion', '6'),
    ('CloudSync', '0'),
    ('AllowFacebookPublishing', '-1'),
    ('AudioOn', '1'),
    ('MusicOn', '1'),
    ('VoiceOn', '1'),
    ('SubtitlesOn', '1'),
    ('Graphics', '2'),
    ('TargetFramerate', '1');

-- PreferredLanguage stays empty until the player picks a language.
INSERT INTO PlayerData (ID, EventName, EventValue, EventStringValue) VALUES
    (1, 'CloudSyncPrompted', 0, ''),
    (2, 'PreferredLanguage', 0, ''),
    (3, 'RubberBobbersKilled', 0, ''),
    (4, 'RateMePromptEligible', 0, ''),
    (5, 'RateMePromptNumToPrompt', 3, ''),
    (6, 'DateOfNextVALTCheck', 0, ''),
    (7, 'VALTDownloadWasInterrupted', 0, '');

-- Three chapters of the main storyline, the bonus levels and the secret levels.
INSERT INTO LevelPackInfo (ID, Storyline, PackName, Hidden, Unlocked, StarsRequired, TitleText, SubtitleText,
                           LockedText, MainTexture, FrameTexture, LockedTexture, IsLevelPack, FB_AlbumName) VALUES
    (0, 1000, 'LP_ONE', 0, 1, 0, 'PACK_SPRINGS_TITLE', 'PACK_SPRINGS_SUBTITLE', 'PACK_LOCKED',
        'worlds/pack_springs.png', 'menu/tile_frame.png', 'worlds/pack_locked.png', 1, 'Warm Springs'),
    (1, 1000, 'LP_CAVERNS', 0, 0, 8, 'PACK_CAVERNS_TITLE', 'PACK_CAVERNS_SUBTITLE', 'PACK_LOCKED',
        'worlds/pack_caverns.png', 'menu/tile_frame.png', 'worlds/pack_locked.png', 1, 'Echo Caverns'),
    (2, 1000, 'LP_MIRROR', 0, 0, 19, 'PACK_MIRROR_TITLE', 'PACK_MIRROR_SUBTITLE', 'PACK_LOCKED',
        'worlds/pack_mirror.png', 'menu/tile_frame.png', 'worlds/pack_locked.png', 1, 'Mirror Pools'),
    (3, 1000, 'LP_BONUS', 1, 0, 0, 'PACK_BONUS_TITLE', 'PACK_BONUS_SUBTITLE', 'PACK_LOCKED',
        'worlds/pack_bonus.png', 'menu/tile_frame.png', 'worlds/pack_locked.png', 0, 'Bonus Levels'),
    (-1, 1000, 'LP_SECRET', 1, 0, 0, 'PACK_SECRET_TITLE', 'PACK_SECRET_SUBTITLE', 'PACK_LOCKED',
        'worlds/pack_secret.png', 'menu/tile_frame.png', 'worlds/pack_locked.png', 0, 'Secret Levels');

-- The last tile of the world select is no chapter: it offers the earlier
-- game. It stays last, so the chapters keep their places in the list.
INSERT INTO LevelPackInfo (ID, Storyline, PackName, Hidden, Unlocked, StarsRequired, TitleText, SubtitleText,
                           LockedText, MainTexture, FrameTexture, LockedTexture, IsLevelPack, FB_AlbumName) VALUES
    (4, 1000, 'MORE_LUMORA', 0, 1, 0, 'PACK_PROMO_TITLE', 'PACK_PROMO_SUBTITLE', '',
        'Demo/promo_tile.png', 'menu/tile_frame.png', 'worlds/pack_locked.png', 0, '');

-- The first level of the first chapter is open; progression opens the rest.
-- Type 1 (a seasonal level) opens to progression only while Available is 1,
-- so a content update can withdraw it; Type 2 is never opened by progression:
-- the level select unwraps it as a gift on the first visit after its
-- StartDate (empty: at once) and locks it again after a non-empty EndDate.
-- The bonus level opens when its album row is complete. The secret levels
-- are open but listed nowhere: the persistence achievement offers the
-- first, and the first leads on to the second.
INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, ParTime, Type, StartDate, EndDate, Available,
                       IsBonus) VALUES
    (1, 'First Drops', '/Tarrow/Levels/springs_01', 'LP_ONE', 1, 30, 0, '', '', 1, 0),
    (2, 'Pebble Path', '/Tarrow/Levels/springs_02', 'LP_ONE', 0, 35, 0, '', '', 1, 0),
    (3, 'Bubbling Over', '/Tarrow/Levels/springs_03', 'LP_ONE', 0, 40, 0, '', '', 1, 0),
    (4, 'Steam Vent', '/Tarrow/Levels/springs_04', 'LP_ONE', 0, 45, 0, '', '', 1, 0),
    (5, 'Dripstone', '/Tarrow/Levels/caverns_01', 'LP_CAVERNS', 0, 40, 0, '', '', 1, 0),
    (6, 'Low Ceiling', '/Tarrow/Levels/caverns_02', 'LP_CAVERNS', 0, 45, 0, '', '', 1, 0),
    (7, 'Midwinter Melt', '/Tarrow/Levels/caverns_03', 'LP_CAVERNS', 0, 50, 1, '', '', 1, 0),
    (8, 'Gift Grotto', '/Tarrow/Levels/caverns_04', 'LP_CAVERNS', 0, 50, 2, '', '', 1, 0),
    (9, 'Side Channel', '/Tarrow/Levels/bonus_01', 'LP_BONUS', 0, 30, 0, '', '', 1, 1),
    (10, 'Hidden Spring', '/Tarrow/Levels/secret_01', 'LP_SECRET', 1, 30, 0, '', '', 1, 0),
    (11, 'Deep Well', '/Tarrow/Levels/secret_02', 'LP_SECRET', 1, 30, 0, '', '', 1, 0),
    (12, 'Paddle Pool', '/Tarrow/Levels/mirror_01', 'LP_MIRROR', 0, 40, 0, '', '', 1, 0),
    (13, 'Stone Lid', '/Tarrow/Levels/mirror_02', 'LP_MIRROR', 0, 45, 0, '', '', 1, 0),
    (14, 'Windswept Pool', '/Tarrow/Levels/mirror_03', 'LP_MIRROR', 0, 35, 0, '', '', 1, 0),
    (15, 'Stolen Reflection', '/Tarrow/Levels/mirror_04', 'LP_MIRROR', 0, 45, 0, '', '', 1, 0);

-- Collectibles come in groups (Type) of three pictures to a row of the album;
-- a complete row opens the level its rows name (LevelFile). The world keeps
-- finds in the first chapter's fourth level and the later chapters' second
-- levels, one each.
INSERT INTO CollectibleInfo (ID, Unlocked, HasViewed, Type, IconTexture, FullTexture, BaseName, LevelFile) VALUES
    (1, 0, 0, 0, 'shell_icon.png', 'shell_full.png', 'shell', '/Tarrow/Levels/bonus_01'),
    (2, 0, 0, 0, 'pebble_icon.png', 'pebble_full.png', 'pebble', '/Tarrow/Levels/bonus_01'),
    (3, 0, 0, 0, 'lantern_icon.png', 'lantern_full.png', 'lantern', '/Tarrow/Levels/bonus_01');

INSERT INTO Achievements (ID, Hidden, PreEarnedDescription, EarnedDescription, Image, Points, PercentComplete,
                          SortingGroup, FacebookDescription, LevelFile, HasViewed) VALUES
    ('ACH_PERSISTENCE', 0, 'ACH_PERSISTENCE_PRE', 'ACH_PERSISTENCE_DONE', 'ach_persistence.png', 10, 0, 1,
        'ACH_PERSISTENCE_FB', '/Tarrow/Levels/secret_01', 0),
    ('ACH_ONE_BONUS', 0, 'ACH_ONE_BONUS_PRE', 'ACH_ONE_BONUS_DONE', 'ach_one_bonus.png', 10, 0, 2,
        'ACH_ONE_BONUS_FB', '', 0),
    ('ACH_LP_ONE', 0, 'ACH_LP_ONE_PRE', 'ACH_LP_ONE_DONE', 'ach_lp_springs.png', 20, 0, 0,
        'ACH_LP_ONE_DONE', '', 0),
    ('ACH_TRIGOBLIN_LP_ONE', 0, 'ACH_TRIGOBLIN_LP_ONE_PRE', 'ACH_TRIGOBLIN_LP_ONE_DONE',
        'ach_trigoblin_lp_springs.png', 30, 0, 0, 'ACH_TRIGOBLIN_LP_ONE_DONE', '', 0),
    ('ACH_FIRST_FILE', 0, 'ACH_FIRST_FILE_PRE', 'ACH_FIRST_FILE_DONE', 'ach_first_file.png', 10, 0, 3,
        'ACH_FIRST_FILE_DONE', '', 0);

-- The hub's rows: the main storyline's door, and the door to the earlier
-- game's demo (ID 80, no storyline). The item counter counts the found
-- collectibles; the star counter reads the storyline's own stars.
INSERT INTO HubInfo (ID, Storyline, TitleTexture, MainTexture, FrameTexture, TextColor, TextLine1, TextLine2,
                     StarCharacter, ItemCharacter, StarSQL1, StarSQL2, ItemSQL1, ItemSQL2, TextButton, AlertText,
                     Unlocked) VALUES
    (1, 1000, 'hub/title_main.png', 'hub/row_main.png', 'hub/row_frame.png', '250 245 230', 'HUB_MAIN_LINE1', 'HUB_MAIN_LINE2',
        '*', 'o', '', '', 'SELECT COUNT(*) FROM CollectibleInfo WHERE Unlocked = 1',
        'SELECT COUNT(*) FROM CollectibleInfo WHERE Type >= 0', 'HUB_PLAY', '', 1),
    (80, -1, '', 'hub/row_demo.png', 'hub/row_frame.png', '200 230 250', 'HUB_DEMO_LINE1', '', '', '', '', '', '', '',
        'HUB_DEMO_BUTTON', 'HUB_DEMO_NEWS', 1);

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
