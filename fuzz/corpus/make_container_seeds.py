#!/usr/bin/env python3
"""Writes a few small valid books into container/ as seeds for the book file fuzzer."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def raw_deflate(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    return c.compress(data) + c.flush()


def book(entries, header=b"", prefix=b"", version=100, strategy=zlib.Z_DEFAULT_STRATEGY):
    out = bytearray(prefix)
    records = []
    for name, title, data in entries:
        records.append((name, title, len(out)))
        out += raw_deflate(data, strategy=strategy)
    directory = struct.pack("<i", len(header)) + header + struct.pack("<i", len(records))
    for name, title, pos in records:
        directory += struct.pack("<i", len(name)) + name + struct.pack("<i", len(title)) + title
        directory += struct.pack("<i", pos)
    dir_pos = len(out)
    out += raw_deflate(directory, strategy=strategy)
    out += struct.pack("<ii", dir_pos, version) + b"QBF"
    return bytes(out)


SEEDS = {
    "empty": book([]),
    "no-directory": struct.pack("<ii", 0, 100) + b"QBF",
    "pages": book([
        (b"|CONFIG", b"", b"TITLE=Seed\r\nCONTENTS=index.htm\r\n"),
        (b"|TOC", b"", b"\x01\x00\x00\x00"),
        (b"a-b.htm", b"Dash", b"<p>dash</p>"),
        (b"index.htm", b"Start", b"<html><body>Hello hello hello hello</body></html>"),
    ], header=b"seed"),
    "fixed": book([(b"x", b"", b"abcabcabcabc" * 20), (b"y", b"T", b"")],
                      strategy=zlib.Z_FIXED),
    "behind-prefix": book([(b"p.htm", b"P", b"page")], prefix=b"MZ" + b"\0" * 62,
                              version=101),
}

os.makedirs(os.path.join(HERE, "container"), exist_ok=True)
for file_name, data in SEEDS.items():
    with open(os.path.join(HERE, "container", file_name), "wb") as f:
        f.write(data)
