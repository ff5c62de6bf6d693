#!/usr/bin/env python3
"""Draws the contents tree's 43 images as 16 x 16, 16-colour BMP files (QBBM0.bmp ... QBBM42.bmp).

Every picture is a grid of letters below, one letter per pixel (see COLOURS). The pictures of
pages with something in front are a page and an object laid over it. Image n + 1 of a pair is
image n with the star. Run it from anywhere; with --sheet FILE it also writes a PNG preview of
all images at 100 %, 200 % and 400 %.

    python3 resources/treeimages/draw.py [--sheet /tmp/sheet.png]
"""

import os
import struct
import sys
import zlib

# The standard 16-colour palette, in its usual order; magenta is the transparent colour.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
COLOURS = {
    "K": 0, "r": 1, "g": 2, "o": 3, "n": 4, "p": 5, "t": 6, "s": 7,
    "G": 8, "R": 9, "L": 10, "Y": 11, "B": 12, ".": 13, "C": 14, "W": 15,
}
CLEAR = COLOURS["."]
SIZE = 16

# Light comes from the top left: white and light edges there, grey and dark edges at the
# bottom right. Outlines are black.

PAGE = [
    "..KKKKKKKK......",
    "..KWWWWWWKK.....",
    "..KWWWWWWKsK....",
    "..KWWWWWWKssK...",
    "..KWWWWWWKKKKK..",
    "..KWWWWWWWWWWK..",
    "..KWWWWWWWWWWK..",
    "..KWWWWWWWWWWK..",
    "..KWWWWWWWWWWK..",
    "..KWWWWWWWWWWK..",
    "..KWWWWWWWWWWK..",
    "..KWWWWWWWWWWK..",
    "..KWWWWWWWWWWK..",
    "..KWWWWWWWWWWK..",
    "..KWWWWWWWWWWK..",
    "..KKKKKKKKKKKK..",
]

# Text lines of a page; they leave the folded corner free.
TEXT = [
    "................",
    "................",
    "....GGGG........",
    "................",
    "....GGGGG.......",
    "................",
    "....GGGGGGGG....",
    "................",
    "....GGGGGG......",
    "................",
    "....GGGGGGGG....",
    "................",
    "....GGGGGGG.....",
    "................",
    "................",
    "................",
]

# A small landscape: sky, sun and a hill.
PICTURE = [
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "....CCCCCCYC....",
    "....CCCCCCCC....",
    "....CCCCgCCC....",
    "....CCCgLgCC....",
    "....CCgLLLgC....",
    "....gLLLLLLg....",
    "....gggggggg....",
    "................",
    "................",
    "................",
]

BOOK_CLOSED = [
    "................",
    "..KKKKKKKKKKK...",
    "..KnBBBBBBBBKK..",
    "..KnBBBBBBBBKWK.",
    "..KnBBYYYYBBKsK.",
    "..KnBBBBBBBBKWK.",
    "..KnBBYYYBBBKsK.",
    "..KnBBBBBBBBKWK.",
    "..KnBBBBBBBBKsK.",
    "..KnBBBBBBBBKWK.",
    "..KnBBBBBBBBKsK.",
    "..KnBBBBBBBBKWK.",
    "..KKKKKKKKKKKsK.",
    "...KWsWsWsWsWWK.",
    "....KKKKKKKKKKK.",
    "................",
]

BOOK_OPEN = [
    "................",
    "................",
    "................",
    "..KKK......KKK..",
    ".KWWWKK..KKWWWK.",
    ".KWWWWWKKWWWWsK.",
    ".KWGGGWKKWGGGsK.",
    ".KWWWWWKKWWWWsK.",
    ".KWGGGWKKWGGGsK.",
    ".KWWWWWKKWWWWsK.",
    ".KWGGGWKKWGGGsK.",
    ".KWWWWWKKWWWWsK.",
    "KnKKKWWKKWWKKKnK",
    "KBBBnKKKKKKnBBBK",
    ".KKKKKKnnKKKKKK.",
    "................",
]

FOLDER_CLOSED = [
    "................",
    "................",
    "................",
    "..KKKKK.........",
    ".KWYYYYKKKKKKKK.",
    ".KWWWWWWWWWWWWK.",
    ".KWYYYYYYYYYYoK.",
    ".KWYYYYYYYYYYoK.",
    ".KWYYYYYYYYYYoK.",
    ".KWYYYYYYYYYYoK.",
    ".KWYYYYYYYYYYoK.",
    ".KWYYYYYYYYYYoK.",
    ".KWYYYYYYYYYYoK.",
    ".KooooooooooooK.",
    ".KKKKKKKKKKKKKK.",
    "................",
]

FOLDER_OPEN = [
    "................",
    "................",
    "................",
    "..KKKKK.........",
    ".KoYYYYKKKKKK...",
    ".KoYYYYYYYYYoK..",
    ".KoYKKKKKKKKKKKK",
    ".KoKWWWWWWWWWWYK",
    ".KoKWYYYYYYYYYoK",
    ".KKWYYYYYYYYYoK.",
    ".KKWYYYYYYYYYoK.",
    ".KWYYYYYYYYYYoK.",
    ".KWYYYYYYYYYoK..",
    ".KooooooooooooK.",
    ".KKKKKKKKKKKKK..",
    "................",
]

QUESTION = [
    "................",
    "................",
    "................",
    "................",
    ".....nBBBn......",
    "....nBBnBBn.....",
    "....BBn.nBB.....",
    "........nBB.....",
    ".......nBBn.....",
    "......nBBn......",
    "......BBn.......",
    "................",
    "......BBn.......",
    "......BBn.......",
    "................",
    "................",
]

INFO = [
    "................",
    "................",
    "................",
    "................",
    "......nBBn......",
    "......nBBn......",
    "................",
    ".....nBBBn......",
    "......nBBn......",
    "......nBBn......",
    "......nBBn......",
    "......nBBn......",
    "......nBBn......",
    ".....nBBBBn.....",
    "................",
    "................",
]

ARROW = [
    "................",
    "................",
    "................",
    "................",
    "................",
    "........gK......",
    "........gLK.....",
    "....ggggLLLK....",
    "...gLLLLLLLLK...",
    "...gLLggLLLK....",
    "...gLg..gLK.....",
    "...gLg..gK......",
    "...gLg..........",
    "...ggg..........",
    "................",
    "................",
]

NUMBERS = [
    "................",
    "................",
    "....nB..........",
    "...nBB..GGGG....",
    "....BB..........",
    "...nBBB.GGGGGG..",
    "................",
    "...nBB..........",
    "....nB..GGGGG...",
    "...nB...........",
    "...BBBB.GGGGGG..",
    "................",
    "...nBB..........",
    ".....BB.GGGGGG..",
    "...nBB..........",
    "................",
]

# A page further back and to the right, behind an object in front.
BACK_PAGE = [
    "....KKKKKKKK....",
    "....KWWWWWWKK...",
    "....KWWWWWWKsK..",
    "....KWWWWWWKssK.",
    "....KWWWWWWKKKKK",
    "....KWWWWWWWWWWK",
    "....KWWWWWWWWWWK",
    "....KWWWWWWWWWWK",
    "....KWWWWWWWWWWK",
    "....KWWWWWWWWWWK",
    "....KWWWWWWWWWWK",
    "....KWWWWWWWWWWK",
    "....KWWWWWWWWWWK",
    "....KWWWWWWWWWWK",
    "....KWWWWWWWWWWK",
    "....KKKKKKKKKKKK",
]

BACK_TEXT = [
    "................",
    "................",
    "......GGGG......",
    "................",
    "......GGGGG.....",
    "................",
    "......GGGGGGGG..",
    "................",
    "......GGGGGG....",
    "................",
    "......GGGGGGGG..",
    "................",
    "......GGGGGGG...",
    "................",
    "................",
    "................",
]

BACK_PICTURE = [
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "......CCCCCCYC..",
    "......CCCCCCCC..",
    "......CCCCgCCC..",
    "......CCCgLgCC..",
    "......CCgLLLgC..",
    "......gLLLLLLg..",
    "......gggggggg..",
    "................",
    "................",
    "................",
]

GLOBE = [
    "..KKKKK..",
    ".KCBgBBK.",
    "KCggBBgBK",
    "KgggBggnK",
    "KBggBBgnK",
    "KBBgBBBnK",
    "KBBBBgBnK",
    ".KBBBgnK.",
    "..KKKKK..",
]

SMALL_OPEN_BOOK = [
    "KKK.....KKK",
    "KWWKK.KKWsK",
    "KWGGWKWGGsK",
    "KWWWWKWWWsK",
    "KWGGWKWGGsK",
    "KWWWWKWWWsK",
    "KKKWWKWWKKK",
    "KnBKKKKKBnK",
    ".KKKKnKKKK.",
]

ENVELOPE_OPEN = [
    "..KKKKKKK..",
    "..KWWWWWK..",
    "..KWGGGWK..",
    "..KWWWWWK..",
    "KKKWGGGWKKK",
    "KsKWWWWWKsK",
    "KWsKKKKKsWK",
    "KWWs...sWWK",
    "KWsWWWWWsWK",
    "KsGGGGGGGsK",
    "KKKKKKKKKKK",
]

ENVELOPE_CLOSED = [
    "KKKKKKKKKKK",
    "KsWWWWWWWsK",
    "KWsWWWWWsWK",
    "KWWsWWWsWWK",
    "KWWWsRsWWWK",
    "KWWsWrWsWWK",
    "KWsWWWWWsWK",
    "KsGGGGGGGsK",
    "KKKKKKKKKKK",
]

PERSON = [
    "...KKKK...",
    "..KYYWYK..",
    "..KYYYYK..",
    "..KYYYoK..",
    "...KooK...",
    ".KKBKKBKK.",
    "KBBBBBBnnK",
    "KBBBBBBBnK",
    "KBBBBBBBnK",
    "KKKKKKKKKK",
]

SPEAKER = [
    "......K......",
    ".....KK...B..",
    "....KWK....B.",
    "KKKKWsK..B..B",
    "KWsKWsK...B.B",
    "KsGKWsK...B.B",
    "KKKKWsK..B..B",
    "....KsK....B.",
    ".....KK...B..",
    "......K......",
]

DISC = [
    "..KKKKK..",
    ".KWWWssK.",
    "KWWWsssGK",
    "KWssCYsGK",
    "KssG.GsGK",
    "KsYCssGGK",
    "KssssGGGK",
    ".KsGGGGK.",
    "..KKKKK..",
]

PROJECTOR = [
    ".KKK..KKK....",
    "KsGsKKsGsK...",
    "KGKGKKGKGK...",
    "KsGsKKsGsK...",
    ".KKK..KKK....",
    "KKKKKKKKKKK..",
    "KWWWWWWWWGKKK",
    "KWssYYssGGKCK",
    "KsGGGGGGGGKKK",
    "KKKKKKKKKKK..",
]

BULB = [
    "..KKKKK..",
    ".KWYYYYK.",
    "KWYYYYYoK",
    "KWYYYYYoK",
    "KYYYYYYoK",
    ".KYYYYoK.",
    "..KYYoK..",
    "..KsssK..",
    "..KGGGK..",
    "..KsssK..",
    "...KKK...",
]

# The sheet that the pencil writes on, with a line of its writing.
SHEET = [
    "................",
    "................",
    "................",
    "................",
    "................",
    "...KKKKKKKKKK...",
    "..KWWWWWWWWWsK..",
    "..KWWWWWWWWWsK..",
    ".KWWWWWWWWWWsK..",
    ".KWGGGGWWWWsK...",
    ".KWWWWWWWWWsK...",
    "KWWGGGWWWWWsK...",
    "KWWWWWWWWWWsK...",
    "KWsssssssssK....",
    "KKKKKKKKKKKK....",
    "................",
]

PENCIL = [
    "..........KKK.",
    ".........KrRrK",
    "........KsKrK.",
    ".......KYsKK..",
    "......KYYoK...",
    ".....KYYoK....",
    "....KYYoK.....",
    "...KYYoK......",
    "..KWYoK.......",
    "..KWKK........",
    "..KK..........",
]

SPANNER = [
    ".......KKK..",
    "......KWssK.",
    "......Ks.sK.",
    "......KssGK.",
    ".....KsKKK..",
    "....KsK.....",
    "...KsK......",
    "..KsK.......",
    ".KssK.......",
    "KsKsK.......",
    "KK.KK.......",
    "............",
]

# The star that marks the second picture of a pair, always in the same corner.
STAR = [
    "..R..",
    "..R..",
    "RRRRR",
    ".RRR.",
    ".R.R.",
]
STAR_AT = (0, 0)


SCREWDRIVER = [
    "K...........",
    ".KK.........",
    ".KsK........",
    "..KsK.......",
    "...KsK......",
    "....KsKK....",
    ".....KRRK...",
    ".....KRRrK..",
    "......KRRrK.",
    ".......KRrK.",
    "........KK..",
    "............",
]


def grid(rows):
    assert len(rows) == SIZE and all(len(r) == SIZE for r in rows), rows
    return [[COLOURS[c] for c in r] for r in rows]


def layer(*parts):
    """Lays each part over the ones before it: a full 16 x 16 grid, or (grid, x, y)."""
    pixels = [[CLEAR] * SIZE for _ in range(SIZE)]
    for part in parts:
        rows, x, y = part if isinstance(part, tuple) else (part, 0, 0)
        widths = {len(r) for r in rows}
        assert len(widths) == 1, rows
        for dy, row in enumerate(rows):
            for dx, c in enumerate(row):
                if c != "." and 0 <= x + dx < SIZE and 0 <= y + dy < SIZE:
                    pixels[y + dy][x + dx] = COLOURS[c]
    return pixels


def in_front(*objects, back=BACK_TEXT):
    """Objects at the bottom left in front of a page of text (or of a picture)."""
    return layer(BACK_PAGE, back, *((rows, 0, SIZE - len(rows)) for rows in objects))


def pictures():
    """The odd-numbered pictures, 1 to 41 (books and folders as closed/open pairs)."""
    text = layer(PAGE, TEXT)
    return {
        1: layer(BOOK_CLOSED),
        2: layer(BOOK_OPEN),
        5: layer(FOLDER_CLOSED),
        6: layer(FOLDER_OPEN),
        9: layer(PAGE, QUESTION),
        11: text,
        13: in_front(GLOBE),
        15: in_front(GLOBE, back=BACK_PICTURE),
        17: layer(PAGE, INFO),
        19: layer(PAGE, ARROW),
        21: in_front(SMALL_OPEN_BOOK),
        23: in_front(ENVELOPE_OPEN),
        25: in_front(ENVELOPE_CLOSED),
        27: in_front(PERSON),
        29: in_front(SPEAKER),
        31: in_front(DISC),
        33: in_front(PROJECTOR),
        35: layer(PAGE, NUMBERS),
        37: in_front(BULB),
        39: layer(SHEET, (PENCIL, 2, 0)),
        41: in_front(SPANNER, SCREWDRIVER),
    }


def with_star(pixels):
    x, y = STAR_AT
    starred = [row[:] for row in pixels]
    for dy, row in enumerate(STAR):
        for dx, c in enumerate(row):
            if c != ".":
                starred[y + dy][x + dx] = COLOURS[c]
    return starred


def images():
    """All 43 images, index n is image n."""
    base = pictures()
    result = [[[CLEAR] * SIZE for _ in range(SIZE)]]
    # 1/2 closed and open book, 3/4 the same starred; 5/6 and 7/8 likewise for the folder.
    for closed, opened in ((1, 2), (5, 6)):
        result += [base[closed], base[opened], with_star(base[closed]), with_star(base[opened])]
    for n in range(9, 43, 2):
        result += [base[n], with_star(base[n])]
    assert len(result) == 43
    return result


def bmp(pixels):
    """A 4-bit BMP file, rows stored bottom up."""
    rows = b"".join(
        bytes((row[x] << 4) | row[x + 1] for x in range(0, SIZE, 2)) for row in reversed(pixels)
    )
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 4, 0, len(rows), 2835, 2835, 16, 0)
    return header + info + palette + rows


def png(width, height, rgb_rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rgb_rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def sheet(all_images):
    """All images on a white ground (the tree's) at 100 %, at 200 % and at 400 %, then the
    100 % row again on a grey ground."""
    gap, per_row = 4, 11
    bands = [(1, len(all_images), (255, 255, 255)), (2, per_row, (255, 255, 255)),
             (4, per_row, (255, 255, 255)), (1, len(all_images), (192, 192, 192))]
    width = max(cols * (SIZE * zoom + gap) + gap for zoom, cols, _ in bands)
    out = []
    for zoom, cols, ground in bands:
        cell = SIZE * zoom + gap
        lines = (len(all_images) + cols - 1) // cols
        band = [[ground] * width for _ in range(lines * cell + gap)]
        for n, pixels in enumerate(all_images):
            ox, oy = gap + (n % cols) * cell, gap + (n // cols) * cell
            for y in range(SIZE * zoom):
                for x in range(SIZE * zoom):
                    c = pixels[y // zoom][x // zoom]
                    if c != CLEAR:
                        band[oy + y][ox + x] = PALETTE[c]
        out += band + [[(0, 0, 0)] * width]
    return png(width, len(out), out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    all_images = images()
    for n, pixels in enumerate(all_images):
        with open(os.path.join(here, "QBBM%d.bmp" % n), "wb") as f:
            f.write(bmp(pixels))
    if "--sheet" in sys.argv:
        with open(sys.argv[sys.argv.index("--sheet") + 1], "wb") as f:
            f.write(sheet(all_images))


if __name__ == "__main__":
    main()
