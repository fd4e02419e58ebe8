CREATE TABLE Items (Name TEXT, Note TEXT);;
-- a comment; with a semicolon
INSERT INTO Items VALUES ('a;b', 'it''s; fine');
CREATE TRIGGER LogItems AFTER INSERT ON Items BEGIN
  UPDATE Progress SET Value = Value + 1 WHERE Name = 'coins';
  INSERT INTO Progress VALUES (NEW.Name || ';', 0);
END;
/* block; comment */ INSERT INTO Items VALUES ('c', NULL);
PRAGMA user_version = 5;
      

