#!/usr/bin/env python3
"""Builds the seed save database Content/Tarrow/Data/tarrow-Lite.db from its SQL
source, Content/Tarrow/Data/tarrow-Lite.sql (the file to edit). The shell
copies the seed to the player's library folder on the first start and upgrades
older copies to its version. The VoiceInfo rows are the one block of the SQL
source this tool writes itself, from the voice-line table of
tools/make_voices.py (which also makes the sounds and subtitles they name);
edit that table, not the block.

Usage: tools/make_seed_database.py [content-dir]
"""
import os
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_voices import voice_info_rows  # noqa: E402  (the one table of voice lines)


VOICE_BEGIN = "-- Voice lines: written by tools/make_seed_database.py from tools/make_voices.py.\n"
VOICE_END = "-- End of the voice lines.\n"


def sql_value(value):
    if value is None:
        return "NULL"
    if isinstance(value, str):
        return "'" + value.replace("'", "''") + "'"
    return repr(value)


def voice_block():
    rows = ",\n".join("    (" + ", ".join(sql_value(v) for v in row) + ")" for row in voice_info_rows())
    return (VOICE_BEGIN + "INSERT INTO VoiceInfo (ID, Filename, Character, LineType, Location, NextLine, IsReply,"
            " AppearFromPack, NextLineDelay) VALUES\n" + rows + ";\n" + VOICE_END)


def with_voice_lines(script):
    """The script with its voice block replaced (or appended when it has none)."""
    begin = script.find(VOICE_BEGIN)
    if begin < 0:
        return script.rstrip("\n") + "\n\n" + voice_block()
    end = script.index(VOICE_END, begin) + len(VOICE_END)
    return script[:begin] + voice_block() + script[end:]


# The step that brings a save from the version before the voice lines to this
# one; the shell runs it on older saves (UpdateScripts/update_db_lite_<a>_<b>.sql).
VOICE_STEP = ("update_db_lite_5_6.sql", 6)


def voice_step_script():
    """The save's step to the version with the voice lines: the rows as the seed has them."""
    return ("-- Version 5 to 6: the voice lines. Written by tools/make_seed_database.py\n"
            "-- from tools/make_voices.py; run it instead of editing.\n"
            "-- The table holds the game's lines only, never the player's: it is\n"
            "-- replaced whole, and the step can run again harmlessly.\n"
            "DELETE FROM VoiceInfo;\n" + voice_block() +
            "UPDATE Settings SET Value = '%d' WHERE Name = 'DatabaseVersion';\n" % VOICE_STEP[1])


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".new", path)
    print("wrote", path)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "Content")
    data = os.path.join(content, "Tarrow", "Data")
    source = os.path.join(data, "tarrow-Lite.sql")
    target = os.path.join(data, "tarrow-Lite.db")
    with open(source, encoding="utf-8") as f:
        script = f.read()
    updated = with_voice_lines(script)
    if updated != script:
        with open(source + ".new", "w", encoding="utf-8") as f:
            f.write(updated)
        os.replace(source + ".new", source)
        print("wrote", source)
        script = updated
    write_if_changed(os.path.join(data, "UpdateScripts", VOICE_STEP[0]), voice_step_script())
    temporary = target + ".new"
    if os.path.exists(temporary):
        os.remove(temporary)
    connection = sqlite3.connect(temporary)
    try:
        connection.executescript(script)
        connection.commit()
        # A compact file with no free pages, so the committed bytes only change
        # when the SQL does.
        connection.execute("VACUUM")
    finally:
        connection.close()
    os.replace(temporary, target)
    print("wrote", target)


if __name__ == "__main__":
    main()
