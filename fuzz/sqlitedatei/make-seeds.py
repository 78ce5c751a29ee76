#!/usr/bin/env python3
"""Makes the seeds of sqlitedatei_fuzz in seeds/ beside this script: databases as SQLite leaves them,
each with its log and the log's index or its rollback journal, packed as the target reads them (two
bytes of flags, then the database, -wal, -shm and -journal, each after the first behind a SEPARATOR
line). Run by hand: python3 fuzz/sqlitedatei/make-seeds.py"""
import os
import shutil
import sqlite3
import tempfile

SEPARATOR = b"\n==qvt-datei==\n"
ENDINGS = ("", "-wal", "-shm", "-journal")
SEEDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")


def pack(path, leave_out=()):
    """The files at path as one input: those there, each of mode 0644 and of the fuzzer's user."""
    there = 0
    parts = []
    for i, ending in enumerate(ENDINGS):
        name = path + ending
        if os.path.exists(name) and ending not in leave_out:
            there |= 1 << i
            with open(name, "rb") as f:
                parts.append(f.read())
        else:
            parts.append(b"")
    return bytes([there, 0]) + SEPARATOR.join(parts)


def killed(path, work):
    """Runs work on a connection to path in a child that ends without closing it, as a killed
    program would."""
    pid = os.fork()
    if pid == 0:
        db = sqlite3.connect(path, isolation_level=None)
        work(db)
        os._exit(0)
    os.waitpid(pid, 0)


def wal_with_commits(path, page_size):
    """A database in WAL mode whose last commits are in its log only: no checkpoint took them in."""
    def work(db):
        db.execute(f"PRAGMA page_size={page_size}")
        db.execute("PRAGMA journal_mode=WAL")
        if page_size == 65536:  # one page in the file and one frame in the log keep the seed small
            db.execute("CREATE VIEW Neu AS SELECT 1 AS X")
            return
        db.execute("PRAGMA wal_autocheckpoint=0")
        db.execute("CREATE TABLE Kunden (ID INTEGER PRIMARY KEY, Name TEXT)")
        db.executemany("INSERT INTO Kunden (Name) VALUES (?)", [(f"Kunde {i}",) for i in range(40)])
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        db.execute("CREATE INDEX KundenName ON Kunden (Name)")
        db.execute("BEGIN")
        db.executemany("INSERT INTO Kunden (Name) VALUES (?)", [(f"Neu {i}",) for i in range(20)])
        db.execute("COMMIT")
    killed(path, work)
    assert os.path.getsize(path + "-wal") > 32


def hot_journal(path, page_size, rows):
    """A database with a hot rollback journal: a writer killed in its transaction after its cache
    spilled pages into the file. With pages of 64 KiB the file holds one page and the writer runs
    without syncs (its journal is hot before anything spills), which keeps the seed small."""
    db = sqlite3.connect(path, isolation_level=None)
    db.execute(f"PRAGMA page_size={page_size}")
    if rows:
        db.execute("CREATE TABLE Kunden (ID INTEGER PRIMARY KEY, Name TEXT)")
        db.executemany("INSERT INTO Kunden (Name) VALUES (?)", [(f"Kunde {i} " * 3,) for i in range(rows)])
    else:
        db.execute("PRAGMA user_version=1")
    db.close()
    with open(path, "rb") as f:
        before = f.read()

    def work(db):
        if rows:
            db.execute("PRAGMA cache_size=1")
        else:
            db.execute("PRAGMA synchronous=OFF")
        db.execute("BEGIN")
        if rows:
            db.execute("UPDATE Kunden SET Name = Name || 'geaendert'")
        else:
            db.execute("CREATE VIEW Neu AS SELECT 1 AS X")
    killed(path, work)
    with open(path, "rb") as f:
        assert rows == 0 or f.read() != before, "no page spilled into the file"
    # hot: SQLite rolls it back on a copy and removes it
    with tempfile.TemporaryDirectory() as copy:
        for ending in ("", "-journal"):
            shutil.copy(path + ending, os.path.join(copy, "db.sqlite" + ending))
        db = sqlite3.connect(os.path.join(copy, "db.sqlite"))
        db.execute("SELECT count(*) FROM sqlite_master").fetchone()
        db.close()
        assert not os.path.exists(os.path.join(copy, "db.sqlite-journal")), "the journal is not hot"


def header_only(path):
    """The first 100 bytes of a database: its header alone."""
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE A (X)")
    db.close()
    with open(path, "r+b") as f:
        f.truncate(100)


def main():
    os.makedirs(SEEDS, exist_ok=True)
    shapes = [("empty", lambda p: open(p, "wb").close(), ()), ("header-only", header_only, ())]
    for page_size in (512, 1024, 4096, 65536):
        # the log's index of 32 KiB would take the seed of 64 KiB pages past its size
        shapes.append((f"wal-{page_size}", lambda p, s=page_size: wal_with_commits(p, s),
                       ("-shm",) if page_size == 65536 else ()))
    for page_size, rows in ((512, 60), (1024, 150), (4096, 400), (65536, 0)):
        shapes.append((f"hot-journal-{page_size}", lambda p, s=page_size, r=rows: hot_journal(p, s, r), ()))
    for name, make, leave_out in shapes:
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "db.sqlite")
            make(path)
            with open(os.path.join(SEEDS, name), "wb") as f:
                f.write(pack(path, leave_out))


if __name__ == "__main__":
    main()
