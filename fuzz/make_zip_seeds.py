#!/usr/bin/env python3
"""Writes the ZIP seeds of the zip_directory and unpack fuzz targets, byte by byte, so that
names, hosts, modes, extra fields and the end records can be what packages hold:
    python3 fuzz/make_zip_seeds.py"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def entry(name, data=b"", *, method=8, mode=0o100644, host=3, flags=0, extra=b""):
    if isinstance(name, str):
        name = name.encode()
    return dict(name=name, data=data, method=method, mode=mode, host=host, flags=flags,
                extra=extra)


def unicode_path(stored, utf8):
    body = b"\x01" + struct.pack("<I", zlib.crc32(stored)) + utf8.encode()
    return struct.pack("<HH", 0x7075, len(body)) + body


def package(entries, *, stub=b"", comment=b"", zip64_end=False):
    out = bytearray(stub)
    records = bytearray()
    for e in entries:
        data = e["data"]
        packed = data
        if e["method"] == 8:
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
            packed = c.compress(data) + c.flush()
        crc = zlib.crc32(data)
        offset = len(out) - len(stub)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, e["flags"], e["method"], 0, 0x21,
                           crc, len(packed), len(data), len(e["name"]), len(e["extra"]))
        out += e["name"] + e["extra"] + packed
        external = (e["mode"] << 16) if e["host"] == 3 else (0x10 if e["name"].endswith(b"/") else 0)
        records += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, e["host"] << 8 | 20, 20,
                               e["flags"], e["method"], 0, 0x21, crc, len(packed), len(data),
                               len(e["name"]), len(e["extra"]), 0, 0, 0, external, offset)
        records += e["name"] + e["extra"]
    start = len(out) - len(stub)
    out += records
    n = len(entries)
    if zip64_end:
        record = len(out) - len(stub)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, n, n, len(records), start)
        out += struct.pack("<IIQI", 0x07064B50, 0, record, 1)
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                           0xFFFFFFFF, len(comment))
    else:
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n, n, len(records), start,
                           len(comment))
    return bytes(out + comment)


APP = [
    entry("app/", method=0, mode=0o040755),
    entry("app/vozor-helpdesk", b"\x7fELF" + bytes(60), mode=0o100755),
    entry("app/readme.txt", b"Vozor Help Desk\n" * 20),
    entry("app/lib/libx.so.1", b"\x7fELF" + bytes(28), method=0),
]

SEEDS = {
    # What an everyday packer makes, and the same read by the other rules.
    "app": package(APP),
    "utf8_names": package([entry("данные/", method=0, mode=0o040755, flags=0x800),
                           entry("данные/файл.txt", b"\xd1\x82\xd0\xb5\xd0\xba\xd1\x81\xd1\x82",
                                 flags=0x800)]),
    "cp437_names": package([entry(b"DOC\x8e\x99.TXT", b"dos", host=0),
                            entry(b"DIR\x81/", method=0, host=0)]),
    "unicode_path": package([entry(b"f\x81le.txt", b"x", host=0,
                                   extra=unicode_path(b"f\x81le.txt", "фaйл.txt"))]),
    "windows_paths": package([entry("C:\\pkg\\bin\\tool.exe", b"MZ", host=0),
                              entry("\\\\server\\share\\doc.txt", b"doc", host=0),
                              entry("./a/../b/./c.txt", b"c")]),
    "self_extracting": package(APP[:2], stub=b"#!/bin/sh\nexit 0\n" + bytes(40)),
    "comment": package(APP[:3], comment=b"Vozor 1.2.3"),
    # An end signature in the comment one byte short of a whole record: no reader takes it.
    "short_end_in_comment": package(APP[:2], comment=b"Vozor PK\x05\x06" + bytes(17)),
    "zip64_end": package(APP[:3], zip64_end=True),
    "empty": package([]),
    # What the reader refuses.
    "symlink": package([entry("app/link", b"/etc/passwd", method=0, mode=0o120777)]),
    "fifo": package([entry("app/pipe", method=0, mode=0o010644)]),
    "folder_without_slash": package([entry("app", method=0, mode=0o040755)]),
    "nameless": package([entry("../..", b"x")]),
    "bad_utf8_name": package([entry(b"\xff\xfe.txt", b"x", flags=0x800)]),
    "same_path_twice": package([entry("a.txt", b"one"), entry("./a.txt", b"two")]),
    # A whole end record in the comment, after the one that places the directory.
    "end_in_comment": package(APP[:2], comment=b"PK\x05\x06" + bytes(18)),
    "over_limits": package([entry(f"f{i}.bin", bytes(40000), method=8) for i in range(30)]),
}

for target in ("zip_directory", "unpack"):
    folder = os.path.join(HERE, "seeds", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name + ".zip"), "wb") as f:
            f.write(data)
