#!/usr/bin/env python3
"""Writes raw deflate streams made by Python's zlib with strategies our writer never uses.

Each stream holds plain.txt. Run again only to change the fixtures; the bytes are committed.
"""
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Text with long repeats (back-references) and a stretch of every byte value (literals).
plain = b"".join(b"Line %d: the quick brown fox jumps over the lazy dog.\r\n" % i for i in range(400))
plain += bytes(range(256)) * 8

STREAMS = {
    "fixed.deflate": (6, zlib.Z_FIXED),
    "huffman-only.deflate": (6, zlib.Z_HUFFMAN_ONLY),
    "stored.deflate": (0, zlib.Z_DEFAULT_STRATEGY),
    "best-small-window.deflate": (9, zlib.Z_DEFAULT_STRATEGY),
}

with open(os.path.join(HERE, "plain.txt"), "wb") as f:
    f.write(plain)
for name, (level, strategy) in STREAMS.items():
    wbits = -9 if "small-window" in name else -15
    c = zlib.compressobj(level, zlib.DEFLATED, wbits, 8, strategy)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(c.compress(plain) + c.flush())
