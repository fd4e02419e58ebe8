-- The demo's seed save database of the earlier game, as SQL. Running this
-- file on an empty database gives kessel-demo.db: every table the earlier
-- game addresses, with the rows a new player starts from.
--
-- Levels of a pack are ordered by ID; packs by ID. A pack with PackType 1 or a
-- negative ID gets no pack number; only PackType 0 packs open by stars.

CREATE TABLE LevelInfo (
    ID INTEGER PRIMARY KEY,
    Name TEXT NOT NULL,
    Filename TEXT NOT NULL,
    PackName TEXT NOT NULL,
    Stars INTEGER DEFAULT 0,
    Unlocked INTEGER DEFAULT 0,
    TimesPlayed INTEGER DEFAULT 0,
    TimesFinished INTEGER DEFAULT 0,
    ParTime REAL DEFAULT 0,
    BestScore INTEGER DEFAULT 0,
    CollectibleFound TEXT DEFAULT '',
    PlayTime REAL DEFAULT 0,
    TimesRetried INTEGER DEFAULT 0,
    IgnoreInStarCount INTEGER DEFAULT 0,
    Type INTEGER DEFAULT 0,
    StartDate TEXT DEFAULT '',
    EndDate TEXT DEFAULT '',
    Available INTEGER DEFAULT 1,
    IsBonus INTEGER DEFAULT 0
);

CREATE TABLE LevelPackInfo (
    ID INTEGER PRIMARY KEY,
    PackName TEXT NOT NULL UNIQUE,
    Unlocked INTEGER DEFAULT 0,
    HasPlayed INTEGER DEFAULT 0,
    StarsRequired INTEGER DEFAULT 0,
    TileTexture TEXT DEFAULT '',
    LightingColor TEXT DEFAULT '255 255 255',
    CurtainTexture TEXT DEFAULT '',
    LockColor TEXT DEFAULT '255 255 255',
    HasAlerted INTEGER DEFAULT 0,
    PackType INTEGER DEFAULT 0,
    Hidden INTEGER DEFAULT 0,
    PackIcon TEXT DEFAULT '',
    StartDate TEXT DEFAULT '',
    EndDate TEXT DEFAULT '',
    Storyline INTEGER DEFAULT 0,
    BobberTextureSuffix TEXT DEFAULT '',
    FB_AlbumName TEXT DEFAULT '',
    DisplayPackName TEXT DEFAULT ''
);

CREATE TABLE Settings (
    Name TEXT PRIMARY KEY,
    Value TEXT
);

CREATE TABLE CollectibleInfo (
    ID INTEGER PRIMARY KEY,
    Unlocked INTEGER DEFAULT 0,
    Basename TEXT NOT NULL,
    HasViewed INTEGER DEFAULT 0
);

CREATE TABLE Achievements (
    ID TEXT PRIMARY KEY,
    Hidden INTEGER DEFAULT 0,
    PreEarnedDescription TEXT DEFAULT '',
    EarnedDescription TEXT DEFAULT '',
    Image TEXT DEFAULT '',
    Points INTEGER DEFAULT 0,
    PercentComplete REAL DEFAULT 0,
    SortingGroup INTEGER DEFAULT 0,
    FacebookDescription TEXT DEFAULT ''
);

-- Every achievement the game reports; the id is also the text id of its title.
INSERT INTO Achievements (ID, Hidden, PreEarnedDescription, EarnedDescription, Image, Points, SortingGroup, FacebookDescription) VALUES
    ('ACH_CONFIDENCE', 0, 'ACH_CONFIDENCE_DESC', 'ACH_CONFIDENCE_DESC', 'ach_confidence', 10, 0, 'ACH_CONFIDENCE_DESC'),
    ('ACH_EFFICIENT_CUT', 0, 'ACH_EFFICIENT_CUT_DESC', 'ACH_EFFICIENT_CUT_DESC', 'ach_efficient_cut', 10, 0, 'ACH_EFFICIENT_CUT_DESC'),
    ('ACH_SHALLOWBATH', 0, 'ACH_SHALLOWBATH_DESC', 'ACH_SHALLOWBATH_DESC', 'ach_shallowbath', 10, 0, 'ACH_SHALLOWBATH_DESC'),
    ('ACH_LASTDROP', 0, 'ACH_LASTDROP_DESC', 'ACH_LASTDROP_DESC', 'ach_lastdrop', 15, 1, 'ACH_LASTDROP_DESC'),
    ('ACH_NO_CONVERTER', 0, 'ACH_NO_CONVERTER_DESC', 'ACH_NO_CONVERTER_DESC', 'ach_no_converter', 15, 1, 'ACH_NO_CONVERTER_DESC'),
    ('ACH_QUICKFINISH', 0, 'ACH_QUICKFINISH_DESC', 'ACH_QUICKFINISH_DESC', 'ach_quickfinish', 20, 1, 'ACH_QUICKFINISH_DESC'),
    ('ACH_QUICKFINISH_2', 0, 'ACH_QUICKFINISH_2_DESC', 'ACH_QUICKFINISH_2_DESC', 'ach_quickfinish_2', 20, 1, 'ACH_QUICKFINISH_2_DESC'),
    ('ACH_ZADUVUZ_DASH', 0, 'ACH_ZADUVUZ_DASH_DESC', 'ACH_ZADUVUZ_DASH_DESC', 'ach_zaduvuz_dash', 25, 1, 'ACH_ZADUVUZ_DASH_DESC'),
    ('ACH_OCD', 1, 'ACH_OCD_DESC', 'ACH_OCD_DESC', 'ach_ocd', 10, 2, 'ACH_OCD_DESC'),
    ('ACH_POISONWATER', 1, 'ACH_POISONWATER_DESC', 'ACH_POISONWATER_DESC', 'ach_poisonwater', 15, 2, 'ACH_POISONWATER_DESC'),
    ('ACH_UGLYBOBBERLING', 1, 'ACH_UGLYBOBBERLING_DESC', 'ACH_UGLYBOBBERLING_DESC', 'ach_uglybobberling', 15, 2, 'ACH_UGLYBOBBERLING_DESC'),
    ('ACH_EMBARRASS', 1, 'ACH_EMBARRASS_DESC', 'ACH_EMBARRASS_DESC', 'ach_embarrass', 5, 2, 'ACH_EMBARRASS_DESC'),
    ('ACH_10_DAYS', 0, 'ACH_10_DAYS_DESC', 'ACH_10_DAYS_DESC', 'ach_10_days', 25, 3, 'ACH_10_DAYS_DESC');

CREATE TABLE GrumboChallengeInfo (
    ID INTEGER PRIMARY KEY,
    Available INTEGER DEFAULT 0,
    Completed INTEGER DEFAULT 0,
    LevelName TEXT NOT NULL,
    LevelRequirements TEXT DEFAULT '',
    TimesPlayed INTEGER DEFAULT 0,
    TimesCompleted INTEGER DEFAULT 0,
    Desc TEXT DEFAULT ''
);

CREATE TABLE PlayerData (
    ID INTEGER PRIMARY KEY,
    EventName TEXT NOT NULL UNIQUE,
    EventValue INTEGER DEFAULT 0,
    EventStringValue TEXT DEFAULT ''
);

CREATE TABLE FoodInfo (
    ID INTEGER PRIMARY KEY,
    Basename TEXT NOT NULL,
    ObjectName TEXT DEFAULT '',
    GroupName TEXT DEFAULT '',
    Unlocked INTEGER DEFAULT 0,
    HasViewed INTEGER DEFAULT 0
);

-- Two packs of the hero's storyline (the second opens at 3 stars: a win of each
-- of the first pack's three levels), one of the second character's storyline,
-- and the secret pack (no number). Its third level is locked: only the grate
-- buried in the second starts it, and starting a level asks for its row.
-- A pack's tile (/Textures/<TileTexture>.jpg, with <TileTexture>_lighting.png
-- over it) lies behind its level list and its results; its curtain
-- (/Textures/<CurtainTexture>.png) closes over its finished levels.
INSERT INTO LevelPackInfo (ID, PackName, Unlocked, StarsRequired, PackType, Storyline, FB_AlbumName, DisplayPackName, TileTexture, CurtainTexture) VALUES
    (0, 'LP_ONE', 1, 0, 0, 0, 'Puddles', 'PACK_PUDDLES', 'pack_tile_main', 'shower_curtain_01'),
    (1, 'LP_CAVERNS', 0, 3, 0, 0, 'Caverns', 'PACK_CAVERNS', 'pack_tile_main', 'shower_curtain_01'),
    (2, 'LP_SLUDGE', 1, 0, 0, 1, 'Sludge', 'PACK_SLUDGE', 'pack_tile_bog', 'shower_curtain_01'),
    (-1, 'LP_SECRET', 1, 0, 1, 0, 'Secret', 'PACK_SECRET', 'pack_tile_main', 'shower_curtain_bonus');

-- A pack's first level is open from the start: the pack's own lock keeps it
-- out of reach until the pack opens.
INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, ParTime, Type, Available, IsBonus) VALUES
    (1, 'First Drip', '/Levels/puddles/first_drip', 'LP_ONE', 1, 25, 0, 1, 0),
    (2, 'Down the Chute', '/Levels/puddles/down_the_chute', 'LP_ONE', 0, 30, 0, 1, 0),
    (3, 'Two Ways Round', '/Levels/puddles/two_ways_round', 'LP_ONE', 0, 35, 0, 1, 0),
    (4, 'Puddle Bonus', '/Levels/puddles/puddle_bonus', 'LP_ONE', 0, 40, 0, 1, 1),
    (11, 'Echo Hall', '/Levels/caverns/echo_hall', 'LP_CAVERNS', 1, 30, 0, 1, 0),
    (12, 'Long Drop', '/Levels/caverns/long_drop', 'LP_CAVERNS', 0, 45, 0, 1, 0),
    (21, 'Green Pond', '/Levels/sludge/green_pond', 'LP_SLUDGE', 1, 30, 0, 1, 0),
    (31, 'Hidden Spring', '/Levels/fist_full_of_nothing', 'LP_SECRET', 1, 30, 0, 1, 0),
    (32, 'Blast Cellar', '/Levels/super_c', 'LP_SECRET', 1, 30, 0, 1, 0),
    (33, 'Hidden Stars', '/Levels/_kip_test_3_quorrel', 'LP_SECRET', 0, 30, 0, 1, 0);

-- The Lost storyline's pack: two levels and the bonus level that the level
-- select's chest releases once both hold three stars. It follows the second
-- character's pack.
INSERT INTO LevelPackInfo (ID, PackName, Unlocked, StarsRequired, PackType, Storyline, FB_AlbumName, DisplayPackName, TileTexture, CurtainTexture) VALUES
    (3, 'LP_LOST', 1, 0, 0, 2, 'Lost', 'PACK_LOST', 'pack_tile_deep', 'shower_curtain_01');

INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, ParTime, Type, Available, IsBonus) VALUES
    (41, 'Sunken Steps', '/Levels/lost/sunken_steps', 'LP_LOST', 1, 35, 0, 1, 0),
    (42, 'Crooked Well', '/Levels/lost/crooked_well', 'LP_LOST', 0, 40, 0, 1, 0),
    (43, 'Lost Bonus', '/Levels/lost/lost_bonus', 'LP_LOST', 0, 40, 0, 1, 1);

-- The Quorrel storyline's pack: its levels are played in their platinum
-- layout, with the storyline's special bobbers. It follows the Lost pack: the
-- level list moves on to it at the Lost pack's end, open as the other
-- storylines' packs are. A level's star is its bobbers saved: with baby
-- bobbers all ten.
INSERT INTO LevelPackInfo (ID, PackName, Unlocked, StarsRequired, PackType, Storyline, FB_AlbumName, DisplayPackName, TileTexture, CurtainTexture) VALUES
    (4, 'LP_QUORREL', 1, 0, 0, 3, 'Quorrel', 'PACK_QUORREL', 'pack_tile_stage', 'pattern_magic_curtain');

INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, ParTime, Type, Available, IsBonus) VALUES
    (51, 'LN_TEN_LITTLE_BOBBERS', '/Levels/quorrel/ten_little_bobbers', 'LP_QUORREL', 1, 35, 0, 1, 0),
    (52, 'LN_POISON_WELL', '/Levels/quorrel/poison_well', 'LP_QUORREL', 0, 45, 0, 1, 0),
    (53, 'LN_HOPPING_LIGHTS', '/Levels/quorrel/hopping_lights', 'LP_QUORREL', 0, 45, 0, 1, 0);

INSERT INTO GrumboChallengeInfo (ID, Available, LevelName, LevelRequirements, Desc) VALUES
    (1, 1, '/Levels/puddles/down_the_chute', 'bobbers:2 waitforwin:0', 'CHALLENGE_SAVE_TWO'),
    (2, 0, '/Levels/caverns/long_drop', 'nodig:1', 'CHALLENGE_NO_DIG');

-- DatabaseVersion rises whenever rows change that a kept save takes from the
-- archive: the demo bridge merges only a newer archive into a save.
INSERT INTO Settings (Name, Value) VALUES
    ('AudioOn', '1'),
    ('MusicOn', '1'),
    ('CloudSync', '0'),
    ('PresentUnavailableChallenges', '0'),
    ('DatabaseVersion', '3'),
    ('RateAppAvailable', '0'),
    ('PromotionSuffix', ''),
    ('ThemeSuffix', '');

INSERT INTO PlayerData (EventName, EventValue, EventStringValue) VALUES
    ('PoisonWaterLosses', 0, ''),
    ('RubberBobbersKilled', 0, ''),
    ('FirstCollectibleSighted', 0, ''),
    ('LastHourCount', 0, ''),
    ('MudlinTouched', 0, ''),
    ('CloudSyncPrompted', 0, ''),
    ('PreferredLanguage', 0, ''),
    ('CheckGrumboLevelsForFood', 0, ''),
    ('NewGrumboContent', 0, ''),
    ('DateLastPlayed', 0, ''),
    ('ConsecutiveDaysPlayed', 0, ''),
    ('RateMePromptEligible', 0, ''),
    ('RateMePromptNumToPrompt', 0, '');

INSERT INTO CollectibleInfo (ID, Basename) VALUES
    (1, 'pebble'),
    (2, 'shell');

INSERT INTO FoodInfo (ID, Basename, ObjectName, GroupName) VALUES
    (1, 'berry', 'Food_Berry', 'fruit'),
    (2, 'food_drumstick', 'food_drumstick', 'meat');
