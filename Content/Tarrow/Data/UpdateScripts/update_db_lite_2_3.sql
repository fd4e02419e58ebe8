-- Version 2 to 3: a third chapter, Mirror Pools, whose second level hides the
-- pebble; the three finds make one row of the album, which opens the bonus
-- level; the secret levels are open to the achievement that offers them.
-- Each statement can run again harmlessly.
UPDATE LevelPackInfo SET ID = 3 WHERE PackName = 'LP_BONUS';

INSERT INTO LevelPackInfo (ID, Storyline, PackName, Hidden, Unlocked, StarsRequired, TitleText, SubtitleText,
                           LockedText, MainTexture, FrameTexture, LockedTexture, IsLevelPack, FB_AlbumName)
    SELECT 2, 1000, 'LP_MIRROR', 0, 0, 18, 'PACK_MIRROR_TITLE', 'PACK_MIRROR_SUBTITLE', 'PACK_LOCKED',
           'worlds/pack_mirror.png', 'menu/tile_frame.png', 'worlds/pack_locked.png', 1, 'Mirror Pools'
    WHERE NOT EXISTS (SELECT 1 FROM LevelPackInfo WHERE PackName = 'LP_MIRROR');

INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, ParTime, Type, StartDate, EndDate, Available, IsBonus)
    SELECT 12, 'Mirror Bubbles', '/Tarrow/Levels/mirror_01', 'LP_MIRROR', 0, 40, 0, '', '', 1, 0
    WHERE NOT EXISTS (SELECT 1 FROM LevelInfo WHERE Filename = '/Tarrow/Levels/mirror_01');

INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, ParTime, Type, StartDate, EndDate, Available, IsBonus)
    SELECT 13, 'Mirror Ceiling', '/Tarrow/Levels/mirror_02', 'LP_MIRROR', 0, 45, 0, '', '', 1, 0
    WHERE NOT EXISTS (SELECT 1 FROM LevelInfo WHERE Filename = '/Tarrow/Levels/mirror_02');

DELETE FROM CollectibleInfo WHERE BaseName = 'nothing';

INSERT INTO CollectibleInfo (ID, Unlocked, HasViewed, Type, IconTexture, FullTexture, BaseName, LevelFile)
    SELECT 2, 0, 0, 0, 'pebble_icon.png', 'pebble_full.png', 'pebble', '/Tarrow/Levels/bonus_01'
    WHERE NOT EXISTS (SELECT 1 FROM CollectibleInfo WHERE BaseName = 'pebble');

UPDATE CollectibleInfo SET Type = 0, LevelFile = '/Tarrow/Levels/bonus_01'
    WHERE BaseName IN ('shell', 'pebble', 'lantern');

UPDATE LevelInfo SET Unlocked = 1 WHERE PackName = 'LP_SECRET';

UPDATE Achievements SET LevelFile = '/Tarrow/Levels/secret_01' WHERE ID = 'ACH_PERSISTENCE';

UPDATE Settings SET Value = '3' WHERE Name = 'DatabaseVersion';
