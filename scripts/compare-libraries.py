#!/usr/bin/env python3
"""Compares two Velquin libraries made from the same media, field by field:
every row of the sixteen tables, with each id replaced by what it stands for
(its file's path, its album's title and artist) wherever it appears (foreign
keys, thumbnail and key-frame file names), the media and thumbnail folders
by their role, Windows separators as '/', and the integer row ids left out.
Rows are compared as sets per file, so the order of storage does not count.

  compare-libraries.py A_DB A_MEDIA A_THUMBS B_DB B_MEDIA B_THUMBS

Prints, per table, the rows only one side has, then the share of files whose
rows are the same on both sides; exits 1 when any file differs.
"""
import collections
import re
import sqlite3
import sys

TABLES = ["Audios", "Albums", "AlbumExtraInfo", "Audio_Album", "AudioExtraInfo", "Audio_Genres",
          "Audio_Ratings", "Images", "ImageExtraInfo", "Faces", "Videos", "VideoExtraInfo",
          "Chapters", "Summaries", "Thumbnails", "Texts"]
ID_QUERIES = [
    "SELECT audio_id, filePath FROM AudioExtraInfo",
    "SELECT video_id, filePath FROM VideoExtraInfo",
    "SELECT image_id, filePath FROM ImageExtraInfo",
    "SELECT id, filePath FROM Texts",
]
KEY = re.compile(r"\{file:([^}]*)\}")


def normalised_path(path, media, thumbs):
    for folder, role in ((media, "<media>"), (thumbs, "<thumbs>")):
        if folder and path.startswith(folder):
            return role + path[len(folder):].replace("\\", "/")
    return path


def cell_text(value):
    if value is None:
        return "<null>"
    if isinstance(value, bytes):
        return "<blob %d %s>" % (len(value), value[:16].hex())
    return str(value)


def load(db_path, media, thumbs):
    db = sqlite3.connect("file:%s?mode=ro" % db_path, uri=True)
    ids = {}
    for query in ID_QUERIES:
        for media_id, path in db.execute(query):
            ids[media_id] = "{file:%s}" % normalised_path(path or "", media, thumbs)
    for album_id, title, artist in db.execute("SELECT id, title, artistName FROM Albums"):
        ids[album_id] = "{album:%s|%s}" % (title or "", artist or "")
    # Longest first: no id is a prefix of another, but keep it safe.
    order = sorted(ids, key=len, reverse=True)
    rows = collections.defaultdict(collections.Counter)  # table -> Counter of row tuples
    for table in TABLES:
        columns = [row[1] for row in db.execute("SELECT * FROM pragma_table_info(?)", (table,))]
        types = {row[1]: row[2] for row in db.execute("SELECT * FROM pragma_table_info(?)", (table,))}
        for values in db.execute("SELECT * FROM %s" % table):
            kept = []
            for name, value in zip(columns, values):
                if name == "id" and types[name].lower() == "integer":
                    continue  # AUTOINCREMENT row ids
                text = cell_text(value)
                text = normalised_path(text, media, thumbs)
                for media_id in order:
                    if media_id in text:
                        text = text.replace(media_id, ids[media_id])
                kept.append("%s=%s" % (name, text))
            rows[table][tuple(kept)] += 1
    db.close()
    return rows


def file_of(row):
    for cell in row:
        found = KEY.search(cell)
        if found:
            return found.group(1)
    return "<no file>"


def main(argv):
    if len(argv) != 7:
        print(__doc__)
        return 2
    a = load(*argv[1:4])
    b = load(*argv[4:7])
    files = set()
    differing = set()
    for table in TABLES:
        for row in set(a[table]) | set(b[table]):
            files.add(file_of(row))
        only_a = a[table] - b[table]
        only_b = b[table] - a[table]
        for side, rows in (("first", only_a), ("second", only_b)):
            for row in sorted(rows):
                differing.add(file_of(row))
                print("%s: only in the %s: %s" % (table, side, " | ".join(row)))
        print("%-15s %5d rows / %5d rows, %d differ" % (table, sum(a[table].values()), sum(b[table].values()),
                                                        sum(only_a.values()) + sum(only_b.values())))
    files.discard("<no file>")
    same = len(files - differing)
    share = 100.0 * same / len(files) if files else 100.0
    print("files with the same rows: %d of %d (%.1f %%)" % (same, len(files), share))
    for name in sorted(differing):
        print("differs: %s" % name)
    return 0 if not differing else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
