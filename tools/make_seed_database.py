#!/usr/bin/env python3
"""Builds the seed save database Content/Tarrow/Data/tarrow-Lite.db from its SQL
source, Content/Tarrow/Data/tarrow-Lite.sql (the file to edit). The shell
copies the seed to the player's library folder on the first start and upgrades
older copies to its version.

Usage: tools/make_seed_database.py [content-dir]
"""
import os
import sqlite3
import sys


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "Content")
    data = os.path.join(content, "Tarrow", "Data")
    source = os.path.join(data, "tarrow-Lite.sql")
    target = os.path.join(data, "tarrow-Lite.db")
    with open(source, encoding="utf-8") as f:
        script = f.read()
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
