-- Version 1 to 2: collectibles only where levels hide them, the first pack's
-- progress achievements, and the seasonal level in season. Each statement can run again harmlessly.
DELETE FROM CollectibleInfo WHERE BaseName = 'pebble' AND Unlocked = 0;

UPDATE CollectibleInfo SET LevelFile = '/Tarrow/Levels/springs_04' WHERE BaseName = 'shell';

INSERT INTO Achievements (ID, Hidden, PreEarnedDescription, EarnedDescription, Image, Points, PercentComplete,
                          SortingGroup, FacebookDescription, LevelFile, HasViewed)
    SELECT 'ACH_LP_ONE', 0, 'ACH_LP_ONE_PRE', 'ACH_LP_ONE_DONE', 'ach_lp_springs.png', 20, 0, 0,
           'ACH_LP_ONE_DONE', '', 0
    WHERE NOT EXISTS (SELECT 1 FROM Achievements WHERE ID = 'ACH_LP_ONE');

INSERT INTO Achievements (ID, Hidden, PreEarnedDescription, EarnedDescription, Image, Points, PercentComplete,
                          SortingGroup, FacebookDescription, LevelFile, HasViewed)
    SELECT 'ACH_TRIGOBLIN_LP_ONE', 0, 'ACH_TRIGOBLIN_LP_ONE_PRE', 'ACH_TRIGOBLIN_LP_ONE_DONE',
           'ach_trigoblin_lp_springs.png', 30, 0, 0, 'ACH_TRIGOBLIN_LP_ONE_DONE', '', 0
    WHERE NOT EXISTS (SELECT 1 FROM Achievements WHERE ID = 'ACH_TRIGOBLIN_LP_ONE');

INSERT INTO Achievements (ID, Hidden, PreEarnedDescription, EarnedDescription, Image, Points, PercentComplete,
                          SortingGroup, FacebookDescription, LevelFile, HasViewed)
    SELECT 'ACH_FIRST_FILE', 0, 'ACH_FIRST_FILE_PRE', 'ACH_FIRST_FILE_DONE', 'ach_first_file.png', 10, 0, 3,
           'ACH_FIRST_FILE_DONE', '', 0
    WHERE NOT EXISTS (SELECT 1 FROM Achievements WHERE ID = 'ACH_FIRST_FILE');

-- The seasonal level is in season: progression reaches it, and a player who
-- has already finished the level before it finds it open.
UPDATE LevelInfo SET Available = 1, StartDate = '', EndDate = '' WHERE Name = 'Midwinter Melt';
UPDATE LevelInfo SET Unlocked = 1
    WHERE Name = 'Midwinter Melt'
      AND EXISTS (SELECT 1 FROM LevelInfo WHERE Name = 'Low Ceiling' AND TimesFinished > 0);

UPDATE Settings SET Value = '2' WHERE Name = 'DatabaseVersion';
