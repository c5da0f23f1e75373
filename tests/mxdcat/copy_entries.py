#!/usr/bin/env python3
"""Makes a catalogue of many entries without reading as many drawings: each
entry of DB copied COUNT times in all, under paths of folders beneath the
original's (many/f<N>/d<N>-<name>), with its layers, texts, holes and
thumbnail, through SQLite as any client writes it.

usage: copy_entries.py DB COUNT"""
import os
import sqlite3
import sys

db, count = sys.argv[1], int(sys.argv[2])
con = sqlite3.connect(db)
con.execute('PRAGMA foreign_keys = ON')


def columns(table):
    return [r[1] for r in con.execute('PRAGMA table_info(%s)' % table) if r[1] not in ('id', 'drawing')]


drawing_columns = columns('drawings')
parts = ['layers', 'fonts', 'texts', 'holes', 'dimensions', 'thumbnails', 'search_text']
sources = con.execute('SELECT id, path FROM drawings ORDER BY id').fetchall()
with con:
    for n in range(count):
        source, path = sources[n % len(sources)]
        folder, name = os.path.split(path)
        copy = os.path.join(folder, 'many', 'f%02d' % (n // 100), 'd%05d-%s' % (n, name))
        rest = [c for c in drawing_columns if c != 'path']
        cur = con.execute('INSERT INTO drawings (path, %s) SELECT ?, %s FROM drawings WHERE id = ?' %
                          (', '.join(rest), ', '.join(rest)), (copy, source))
        new = cur.lastrowid
        for table in parts:
            cols = [c for c in columns(table) if not (table == 'search_text' and c == 'path')]
            extra = ', path' if table == 'search_text' else ''
            value = ', ?' if table == 'search_text' else ''
            params = (new, copy, source) if table == 'search_text' else (new, source)
            con.execute('INSERT INTO %s (drawing, %s%s) SELECT ?, %s%s FROM %s WHERE drawing = ?' %
                        (table, ', '.join(cols), extra, ', '.join(cols), value, table), params)
con.close()
