-- Version 3 to 4: the world select's last tile offers the earlier game.
-- Each statement can run again harmlessly.
INSERT INTO LevelPackInfo (ID, Storyline, PackName, Hidden, Unlocked, StarsRequired, TitleText, SubtitleText,
                           LockedText, MainTexture, FrameTexture, LockedTexture, IsLevelPack, FB_AlbumName)
    SELECT 4, 1000, 'MORE_LUMORA', 0, 1, 0, 'PACK_PROMO_TITLE', 'PACK_PROMO_SUBTITLE', '',
           'Demo/promo_tile.png', 'menu/tile_frame.png', 'worlds/pack_locked.png', 0, ''
    WHERE NOT EXISTS (SELECT 1 FROM LevelPackInfo WHERE PackName = 'MORE_LUMORA');

UPDATE Settings SET Value = '4' WHERE Name = 'DatabaseVersion';
