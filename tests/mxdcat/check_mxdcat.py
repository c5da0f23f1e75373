#!/usr/bin/env python3
"""mxdcat as a user runs it, checked through Python's sqlite3 (another
SQLite client) and by what find prints and exits with.

usage: check_mxdcat.py MXDCAT WRITE_CATALOGUE_DRAWINGS MXDGEN PLATE.mxd"""
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

MXDCAT, WRITE, MXDGEN, PLATE = sys.argv[1:5]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print('FAIL:', what)


def mxdcat(*args, **kw):
    return subprocess.run([MXDCAT, *args], capture_output=True, **kw)


def names(stdout, sep=b'\n'):
    out = set()
    for line in stdout.split(sep):
        if line and not line.endswith(b':'):
            out.add(os.path.basename(line.split(b'  ')[0]).decode('utf-8', 'replace'))
    return out


def rows(db, sql, *params):
    con = sqlite3.connect('file:' + db + '?mode=ro', uri=True)
    try:
        return con.execute(sql, params).fetchall()
    finally:
        con.close()


work = tempfile.mkdtemp()
try:
    arch = os.path.join(work, 'arch')
    for sub in ('a', 'b', 'broken', 'links'):
        os.makedirs(os.path.join(arch, sub))
    subprocess.run([WRITE, os.path.join(arch, 'a')], check=True)
    shutil.move(os.path.join(arch, 'a', 'cut.mxd'), os.path.join(arch, 'broken', 'cut.mxd'))
    shutil.move(os.path.join(arch, 'a', 'large.mxd'), os.path.join(arch, 'b', 'large.mxd'))
    shutil.move(os.path.join(arch, 'a', 'hostile.mxd'), os.path.join(arch, 'b', 'hostile.mxd'))
    shutil.copy(os.path.join(arch, 'a', 'flange.mxd'), os.path.join(arch, 'b', 'copy.mxd'))
    shutil.copy(PLATE, os.path.join(arch, 'b', 'plate.mxd'))
    open(os.path.join(arch, 'broken', 'empty.mxd'), 'wb').close()
    with open(os.path.join(arch, 'broken', 'notes.mxd'), 'wb') as f:
        f.write(b'%PDF-1.4\n' + b'x' * 100)
    os.symlink('../a/flange.mxd', os.path.join(arch, 'links', 'link.mxd'))
    shutil.copy(os.path.join(arch, 'a', 'flange.mxd'), os.path.join(arch, 'b', b'caf\xe9.mxd'.decode('utf-8', 'surrogateescape')))
    db = os.path.join(work, 'cat.db')
    all_files = {'flange.mxd', 'reordered.mxd', 'large.mxd', 'hostile.mxd', 'copy.mxd', 'plate.mxd', 'cut.mxd',
                 'empty.mxd', 'notes.mxd', 'link.mxd', 'caf\u00e9.mxd'}

    # ---- an update over the tree ----
    r = mxdcat('update', db, arch, '-j', '3')
    check(r.returncode == 0, 'update exits 0: %r' % r)
    check(b'11 added' in r.stdout and b'3 broken' in r.stdout, 'the closing line counts: %r' % r.stdout)
    check(rows(db, 'PRAGMA user_version') == [(1,)], 'schema version 1 in user_version')
    check(rows(db, 'PRAGMA journal_mode') == [('wal',)], 'WAL mode')
    paths = [p for (p,) in rows(db, 'SELECT path FROM drawings')]
    check(len(paths) == 11 and len(set(paths)) == 11, 'every drawing listed once: %r' % paths)
    broken = dict(rows(db, "SELECT substr(path, length(path) - 8), broken_class FROM drawings WHERE read = 0"))
    check(sorted(broken.values()) == ['cut short', 'empty file', 'not a WinMAX drawing'], 'broken classes: %r' % broken)
    title, = rows(db, "SELECT title FROM drawings WHERE path LIKE '%/a/flange.mxd'")[0]
    check(title == 'FLANSCH DN50 Rev B', 'the header title: %r' % title)
    holes = rows(db, "SELECT h.kind, h.diameter FROM holes h JOIN drawings d ON d.id = h.drawing"
                     " WHERE d.path LIKE '%/a/flange.mxd' ORDER BY h.kind, h.x, h.y")
    check(holes == [('circle', 25.0), ('hole', 12.0), ('hole', 12.0), ('hole', 12.0)], 'holes, each marked: %r' % holes)
    texts = {t for (t,) in rows(db, "SELECT t.text FROM texts t JOIN drawings d ON d.id = t.drawing WHERE d.path LIKE '%/a/flange.mxd'")}
    check(texts == {'\u00d825 \u00b10.1', 'CHECK 144.2'}, 'texts in UTF-8: %r' % texts)
    dims = rows(db, "SELECT m.text, m.value, m.kind FROM dimensions m JOIN drawings d ON d.id = m.drawing"
                    " WHERE d.path LIKE '%/plate.mxd' ORDER BY m.name")
    check(('\u00d810', 10.0, 'diameter') in dims and ('45\u00b0', 45.0, 'angle') in dims and ('120', 120.0, 'length') in dims,
          'dimension values: %r' % dims)
    layers = {n for (n,) in rows(db, "SELECT l.name FROM layers l JOIN drawings d ON d.id = l.drawing WHERE d.path LIKE '%/plate.mxd'")}
    check({'OUTLINE', 'HOLES', 'DIMS'} <= layers, 'layers: %r' % layers)
    png = rows(db, "SELECT t.png FROM thumbnails t JOIN drawings d ON d.id = t.drawing WHERE d.path LIKE '%/plate.mxd'")[0][0]
    check(png[:8] == b'\x89PNG\r\n\x1a\n', 'a PNG thumbnail')
    blank = rows(db, "SELECT count(*) FROM thumbnails t JOIN drawings d ON d.id = t.drawing WHERE d.path LIKE '%/hostile.mxd'")
    check(blank == [(0,)], 'no thumbnail of a drawing whose items are all on a switched-off layer: %r' % blank)
    hexes = rows(db, "SELECT path_hex FROM drawings WHERE path_hex != ''")
    check(len(hexes) == 1 and bytes.fromhex(hexes[0][0]).endswith(b'caf\xe9.mxd'), 'a path not in UTF-8 keeps its bytes: %r' % hexes)

    # ---- each kind of search, with its exit status ----
    flanges = {'flange.mxd', 'copy.mxd', 'link.mxd', 'caf\u00e9.mxd'}
    cases = [
        # A broken file's header may still give its title.
        (['FLANSCH'], flanges | {'reordered.mxd', 'cut.mxd'}, 0),
        (['Rev B'], flanges | {'cut.mxd'}, 0),
        (['flan*'], flanges | {'reordered.mxd', 'cut.mxd'}, 0),
        (['\u00d825 \u00b10.1'], flanges | {'reordered.mxd'}, 0),
        (['144.2'], flanges | {'reordered.mxd', 'plate.mxd'}, 0),
        (['144'], set(), 1),
        (['CHECK', 'umsortiert'], {'reordered.mxd'}, 0),
        (['nothing-like-this'], set(), 1),
        (['--hole', '12'], flanges | {'reordered.mxd'}, 0),
        (['--hole', '25'], flanges | {'reordered.mxd'}, 0),
        (['--hole', '12.3'], set(), 1),
        (['--hole', '12.3\u00b10.5'], flanges | {'reordered.mxd'}, 0),
        (['--hole', '6'], {'large.mxd'}, 0),
        (['--size', '420x297', '--hole', '6'], set(), 1),
        (['--larger-than', '420x297'], {'large.mxd'}, 0),
        (['--larger-than', '297x420'], {'large.mxd'}, 0),
        (['--size', '120x100', 'FLANSCH'], flanges | {'reordered.mxd'}, 0),
        (['--size', '100x80'], set(), 1),
        (['--layer', 'sheetmetal'], {'large.mxd'}, 0),
        (['--layer', 'KONTUR', 'FLANSCH'], {'reordered.mxd'}, 0),
        (['--broken'], {'cut.mxd', 'empty.mxd', 'notes.mxd'}, 0),
        (['--changed-since', '2199-01-01'], set(), 1),
        (['--changed-since', '1971-01-01T00:00:00+02:00', '--broken'], {'cut.mxd', 'empty.mxd', 'notes.mxd'}, 0),
    ]
    for args, expected, status in cases:
        r = mxdcat('find', db, *args)
        got = names(r.stdout)
        check(r.returncode == status and got == expected, 'find %r: %r exit %d, wanted %r exit %d (%r)' %
              (args, got, r.returncode, expected, status, r.stderr))
    r = mxdcat('find', db, '--broken')
    check(b'cut short: ' in r.stdout and b'not a WinMAX drawing (it looks like a PDF document)' in r.stdout,
          'the broken list says why: %r' % r.stdout)
    r = mxdcat('find', db, 'FLANSCH', '-0')
    check(r.stdout.endswith(b'\0') and b'caf\xe9.mxd\0' in r.stdout, '-0 gives the paths as bytes: %r' % r.stdout)
    r = mxdcat('find', db, '--hole', '12', '--json')
    objects = [json.loads(line) for line in r.stdout.splitlines()]
    check(len(objects) == 5 and all(o['counts']['holes'] == 3 for o in objects), '--json objects: %r' % r.stdout[:300])
    for args in (['find', db, '--hole', 'abc'], ['find', db, '--size', '12'], ['find', db, '--changed-since', 'yesterday'],
                 ['find', db, '-j', '2'], ['find', os.path.join(work, 'missing.db')], ['update', db], ['frobnicate'],
                 ['find', db, '--json', '-0']):
        r = mxdcat(*args)
        check(r.returncode == 2 and r.stderr.startswith(b'mxdcat: '), 'usage %r: %r' % (args, r))

    # ---- duplicates ----
    r = mxdcat('find', db, '--duplicates')
    groups = [names(p.encode()) for p in r.stdout.decode('utf-8', 'replace').split('\n\n')]
    check(r.returncode == 0 and flanges in groups and flanges | {'reordered.mxd'} in groups,
          'identical files, and the same geometry in another order with other names: %r' % groups)
    r = mxdcat('find', db, '--duplicates', '--json')
    js = json.loads(r.stdout)
    check([g['kind'] for g in js] == ['identical', 'geometry'], '--duplicates --json: %r' % [g['kind'] for g in js])
    r = mxdcat('find', db, '--duplicates', '--layer', 'sheetmetal')
    check(r.returncode == 1 and r.stdout == b'', 'no duplicates among the drawings filtered: %r' % r)

    # ---- incremental runs ----
    r = mxdcat('update', db, arch)
    check(b'0 added, 0 read again, 0 moved, 0 removed, 11 unchanged' in r.stdout, 'a rerun reads nothing: %r' % r.stdout)
    plate_id = rows(db, "SELECT id FROM drawings WHERE path LIKE '%/b/plate.mxd'")[0][0]
    os.utime(os.path.join(arch, 'a', 'flange.mxd'))
    subprocess.run([MXDGEN, 'synthetic', '50', os.path.join(arch, 'b', 'large.mxd')], check=True, capture_output=True)
    os.remove(os.path.join(arch, 'b', 'copy.mxd'))
    os.rename(os.path.join(arch, 'b', 'plate.mxd'), os.path.join(arch, 'a', 'plate-renamed.mxd'))
    r = mxdcat('update', db, arch, '-v')
    check(r.returncode == 0 and b'0 added, 3 read again, 1 moved, 1 removed, 6 unchanged' in r.stdout,
          'touched (and the link to it), changed, removed, moved: %r' % r.stdout)
    check(rows(db, "SELECT id FROM drawings WHERE path LIKE '%/a/plate-renamed.mxd'") == [(plate_id,)], 'the moved entry keeps its id')
    check(names(mxdcat('find', db, '--layer', 'sheetmetal').stdout) == set(), 'the changed drawing is read again')
    # A folder that is gone leaves its entries, and says so.
    r = mxdcat('update', db, arch, os.path.join(work, 'not-mounted'))
    check(r.returncode == 1 and b'not-mounted' in r.stderr, 'a missing folder is an error: %r' % r)
    check(rows(db, 'SELECT count(*) FROM drawings') == [(10,)], 'and removes nothing')

    # ---- damaged and newer catalogues ----
    garbage = os.path.join(work, 'garbage.db')
    with open(garbage, 'wb') as f:
        f.write(b'this is no database\n' * 500)
    damaged = os.path.join(work, 'damaged.db')
    shutil.copy(db, damaged)
    con = sqlite3.connect(damaged)
    con.execute('PRAGMA wal_checkpoint(TRUNCATE)')
    con.execute('PRAGMA journal_mode = DELETE')
    con.close()
    with open(damaged, 'r+b') as f:
        size = os.path.getsize(damaged)
        f.seek(size // 2)
        f.write(b'\xff' * 4096)
    for path, words in ((garbage, b'not an SQLite database'), (damaged, b'damaged')):
        before = open(path, 'rb').read()
        stamp = os.stat(path).st_mtime_ns
        r = mxdcat('update', path, arch)
        check(r.returncode == 2 and words in r.stderr and b'left as it is' in r.stderr, 'update of %s: %r' % (path, r))
        check(open(path, 'rb').read() == before and os.stat(path).st_mtime_ns == stamp, '%s stays byte for byte' % path)
    # Damaged in WAL mode, where opening sets nothing: a run that would write
    # nothing writes nothing, and one that would write is refused first.
    damaged_wal = os.path.join(work, 'damaged-wal.db')
    shutil.copy(db, damaged_wal)
    check(rows(damaged_wal, 'PRAGMA journal_mode') == [('wal',)], 'a copy in WAL mode')
    with open(damaged_wal, 'r+b') as f:
        f.seek(os.path.getsize(damaged_wal) // 2)
        f.write(b'\xff' * 4096)
    before = open(damaged_wal, 'rb').read()
    r = mxdcat('update', damaged_wal, arch)
    check(open(damaged_wal, 'rb').read() == before, 'a damaged catalogue in WAL mode stays byte for byte: %r' % r)
    os.utime(os.path.join(arch, 'a', 'flange.mxd'))
    r = mxdcat('update', damaged_wal, arch)
    check(r.returncode == 2 and b'damaged' in r.stderr and b'left as it is' in r.stderr, 'a change into it is refused: %r' % r)
    check(open(damaged_wal, 'rb').read() == before, 'and it stays byte for byte')
    r = mxdcat('find', garbage, 'FLANSCH')
    check(r.returncode == 2 and b'not an SQLite database' in r.stderr, 'find in a file that is no database: %r' % r)
    r = mxdcat('check', damaged)
    check(r.returncode == 1 and b'damaged' in r.stdout, 'check finds the damage: %r' % r)
    r = mxdcat('check', db)
    check(r.returncode == 0 and b'ok' in r.stdout, 'check finds the catalogue sound: %r' % r)
    newer = os.path.join(work, 'newer.db')
    shutil.copy(db, newer)
    con = sqlite3.connect(newer)
    con.execute('PRAGMA user_version = 7')
    con.close()
    r = mxdcat('update', newer, arch)
    check(r.returncode == 2 and b'schema version 7' in r.stderr, 'a newer schema is refused by its version: %r' % r.stderr)

    # ---- killed midway, searched while it writes, a second one refused ----
    many = os.path.join(work, 'many')
    os.makedirs(many)
    for i in range(240):
        subprocess.run([MXDGEN, 'synthetic', '20000', os.path.join(many, 'd%03d.mxd' % i), '--seed', str(i)],
                       check=True, capture_output=True)
    big = os.path.join(work, 'big.db')
    p = subprocess.Popen([MXDCAT, 'update', big, many, '-j', '1'], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.time() + 60
    while time.time() < deadline:
        try:
            if rows(big, 'SELECT count(*) FROM drawings')[0][0] >= 10:
                break
        except sqlite3.Error:
            pass
        time.sleep(0.05)
    second = mxdcat('update', big, many)
    check(second.returncode == 2 and b"another 'mxdcat update' is at work" in second.stderr,
          'a second update is refused: %r' % second)
    statuses = set()
    searches = 0
    while p.poll() is None and searches < 10:
        searches += 1
        r = mxdcat('find', big, '--hole', '6')
        statuses.add(r.returncode)
        check(r.returncode in (0, 1) and r.stderr == b'', 'a search while an update writes: %r' % r)
    p.send_signal(signal.SIGKILL)
    p.wait()
    partial = rows(big, 'SELECT count(*) FROM drawings')[0][0]
    check(0 < partial < 240, 'the killed update wrote some drawings: %d' % partial)
    r = mxdcat('update', big, many)
    check(r.returncode == 0, 'the rerun completes: %r' % r)
    check(rows(big, 'PRAGMA integrity_check') == [('ok',)], 'integrity_check after the rerun')
    listed = rows(big, 'SELECT path FROM drawings')
    check(len(listed) == 240 and len(set(listed)) == 240, 'every file listed once: %d' % len(listed))
    check(rows(big, "SELECT count(*) FROM search WHERE search MATCH 'd000'") == [(1,)], 'the index holds each path once')
finally:
    shutil.rmtree(work, ignore_errors=True)

print('%d failures' % len(failures))
sys.exit(1 if failures else 0)
