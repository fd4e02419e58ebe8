#!/usr/bin/env python3
"""Builds the earlier game's seed save database Content/Kessel/Data/kessel-demo.db
from its SQL source, Content/Kessel/Data/kessel-demo.sql (the file to edit).
The demo bridge copies the seed to the player's folder before the earlier
game's first query.

Usage: tools/make_kessel_seed_database.py [content-dir]
"""
import os
import sqlite3
import sys


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "Content")
    data = os.path.join(content, "Kessel", "Data")
    source = os.path.join(data, "kessel-demo.sql")
    target = os.path.join(data, "kessel-demo.db")
    with open(source, encoding="utf-8") as f:
        script = f.read()
    temporary = target + ".new"
    if os.path.exists(temporary):
        os.remove(temporary)
    connection = sqlite3.connect(temporary)
    try:
        connection.executescript(script)
        connection.commit()
        # No free pages: the committed bytes change only when the SQL does.
        connection.execute("VACUUM")
    finally:
        connection.close()
    os.replace(temporary, target)
    print("wrote", target)


if __name__ == "__main__":
    main()
