-- Version 4 to 5: the chapters open at stars the chapters before them can
-- give, and the third chapter has four levels. Progress kept on the third
-- chapter's first two levels stays with them under their new names.
-- Each statement can run again harmlessly.
UPDATE LevelPackInfo SET StarsRequired = 8 WHERE PackName = 'LP_CAVERNS';
UPDATE LevelPackInfo SET StarsRequired = 19 WHERE PackName = 'LP_MIRROR';

UPDATE LevelInfo SET Name = 'Paddle Pool' WHERE Filename = '/Tarrow/Levels/mirror_01';
UPDATE LevelInfo SET Name = 'Stone Lid' WHERE Filename = '/Tarrow/Levels/mirror_02';

INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, ParTime, Type, StartDate, EndDate, Available, IsBonus)
    SELECT 14, 'Windswept Pool', '/Tarrow/Levels/mirror_03', 'LP_MIRROR', 0, 35, 0, '', '', 1, 0
    WHERE NOT EXISTS (SELECT 1 FROM LevelInfo WHERE Filename = '/Tarrow/Levels/mirror_03');
INSERT INTO LevelInfo (ID, Name, Filename, PackName, Unlocked, ParTime, Type, StartDate, EndDate, Available, IsBonus)
    SELECT 15, 'Stolen Reflection', '/Tarrow/Levels/mirror_04', 'LP_MIRROR', 0, 45, 0, '', '', 1, 0
    WHERE NOT EXISTS (SELECT 1 FROM LevelInfo WHERE Filename = '/Tarrow/Levels/mirror_04');

UPDATE Settings SET Value = '5' WHERE Name = 'DatabaseVersion';
