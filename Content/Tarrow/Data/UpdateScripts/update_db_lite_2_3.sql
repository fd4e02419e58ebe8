-- Version 2 to 3: the three finds make one row of the album, which opens the
-- bonus level; the secret levels are open to the achievement that offers
-- them. Each statement can run again harmlessly.
DELETE FROM CollectibleInfo WHERE BaseName = 'nothing';

INSERT INTO CollectibleInfo (ID, Unlocked, HasViewed, Type, IconTexture, FullTexture, BaseName, LevelFile)
    SELECT 2, 0, 0, 0, 'pebble_icon.png', 'pebble_full.png', 'pebble', '/Tarrow/Levels/bonus_01'
    WHERE NOT EXISTS (SELECT 1 FROM CollectibleInfo WHERE BaseName = 'pebble');

UPDATE CollectibleInfo SET Type = 0, LevelFile = '/Tarrow/Levels/bonus_01'
    WHERE BaseName IN ('shell', 'pebble', 'lantern');

UPDATE LevelInfo SET Unlocked = 1 WHERE PackName = 'LP_SECRET';

UPDATE Achievements SET LevelFile = '/Tarrow/Levels/secret_02' WHERE ID = 'ACH_PERSISTENCE';

UPDATE Settings SET Value = '3' WHERE Name = 'DatabaseVersion';
