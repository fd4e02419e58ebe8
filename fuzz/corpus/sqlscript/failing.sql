/* policy byte */
CREATE TABLE Before (A);
INSERT INTO Nowhere VALUES (1);
selec oops;
CREATE TRIGGER Bad AFTER INSERT ON Before BEGIN
  selec 1;
  INSERT INTO Before VALUES ('x');
END;
DELETE FROM Progress;
SELECT 'unterminated ; literal
