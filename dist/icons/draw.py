#!/usr/bin/env python3
"""Draws the application icon, the contents tree's closed book, as the hicolor icon theme wants
it: PNG files of 16 to 256 pixels (qbv-NN.png) and a scalable SVG (qbv.svg), all kept as files.

The picture is the tree's own grid of letters (resources/treeimages/draw.py), so the icon and the
tree draw one book. Every grid pixel becomes a square of the size's multiple; the SVG is the same
squares, merged along each row, so it stays sharp at any scale.

    python3 dist/icons/draw.py
"""

import importlib.util
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = (16, 32, 48, 64, 128, 256)


def tree_images():
    path = os.path.join(HERE, "..", "..", "resources", "treeimages", "draw.py")
    found = importlib.util.spec_from_file_location("treeimages", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def icon(tree):
    """The closed book of the tree, as rows of palette indices (tree.CLEAR where clear)."""
    return tree.layer(tree.BOOK_CLOSED)


def png_rgba(size, pixels, tree):
    zoom = size // tree.SIZE

    def rgba(c):
        return (0, 0, 0, 0) if c == tree.CLEAR else tree.PALETTE[c] + (255,)

    rows = []
    for y in range(size):
        row = pixels[y // zoom]
        rows.append(b"\0" + b"".join(bytes(rgba(row[x // zoom])) for x in range(size)))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def svg(pixels, tree):
    rects = []
    for y, row in enumerate(pixels):
        x = 0
        while x < len(row):
            c, start = row[x], x
            while x < len(row) and row[x] == c:
                x += 1
            if c != tree.CLEAR:
                r, g, b = tree.PALETTE[c]
                rects.append('  <rect x="%d" y="%d" width="%d" height="1" fill="#%02x%02x%02x"/>'
                             % (start, y, x - start, r, g, b))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
            'viewBox="0 0 %d %d" shape-rendering="crispEdges">\n' % (tree.SIZE, tree.SIZE)
            + "\n".join(rects) + "\n</svg>\n")


def main():
    tree = tree_images()
    pixels = icon(tree)
    for size in SIZES:
        with open(os.path.join(HERE, "qbv-%d.png" % size), "wb") as f:
            f.write(png_rgba(size, pixels, tree))
    with open(os.path.join(HERE, "qbv.svg"), "w") as f:
        f.write(svg(pixels, tree))


if __name__ == "__main__":
    main()
