#!/usr/bin/env python3
"""Draws the contents tree's 43 images as 16 x 16, 16-colour BMP files (QBBM0.bmp ... QBBM42.bmp),
and each again at 32 x 32 for screens of twice the scale and more (QBBM0@2x.bmp ...).

Every picture is a grid of letters below, one letter per pixel (see COLOURS). The pictures of
pages with something in front are a page and an object laid over it. Image n + 1 of a pair is
image n with the star. The 32 x 32 pictures are each layer doubled as pixel art is doubled (a
pixel's corner takes the colour of its two neighbours there when they agree and differ from the
other two), then laid over each other, so that slopes and rounds stay smooth and every layer
keeps its own outline. Run it from anywhere; it writes beside itself, or into the folder that
--out names; with --sheet FILE it also writes a PNG preview of all images at 100 %, 200 % and
400 %, and of the 32 x 32 pictures.

    python3 resources/treeimages/draw.py [--out FOLDER] [--sheet /tmp/sheet.png]
"""

import functools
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


def double(rows):
    """Rows of letters at twice the size: each pixel a 2 x 2 block, whose corner takes the colour
    of the neighbours on both sides of it where they agree with each other and not with the two
    others. A neighbour outside the grid counts as the pixel itself."""
    height, width = len(rows), len(rows[0])

    def at(x, y):
        return rows[min(max(y, 0), height - 1)][min(max(x, 0), width - 1)]

    out = [[None] * (2 * width) for _ in range(2 * height)]
    for y in range(height):
        for x in range(width):
            p, up, right, left, down = at(x, y), at(x, y - 1), at(x + 1, y), at(x - 1, y), at(x, y + 1)
            out[2 * y][2 * x] = up if left == up and left != down and up != right else p
            out[2 * y][2 * x + 1] = right if up == right and up != left and right != down else p
            out[2 * y + 1][2 * x] = left if down == left and down != right and left != up else p
            out[2 * y + 1][2 * x + 1] = down if right == down and right != up and down != left else p
    return ["".join(row) for row in out]


def grid(rows):
    assert len(rows) == SIZE and all(len(r) == SIZE for r in rows), rows
    return [[COLOURS[c] for c in r] for r in rows]


def layer(*parts, scale=1):
    """Lays each part over the ones before it: a full 16 x 16 grid, or (grid, x, y); at scale 2
    each part is doubled first and the picture is 32 x 32."""
    size = SIZE * scale
    pixels = [[CLEAR] * size for _ in range(size)]
    for part in parts:
        rows, x, y = part if isinstance(part, tuple) else (part, 0, 0)
        widths = {len(r) for r in rows}
        assert len(widths) == 1, rows
        if scale == 2:
            rows, x, y = double(rows), 2 * x, 2 * y
        for dy, row in enumerate(rows):
            for dx, c in enumerate(row):
                if c != "." and 0 <= x + dx < size and 0 <= y + dy < size:
                    pixels[y + dy][x + dx] = COLOURS[c]
    return pixels


def in_front(*objects, back=BACK_TEXT, scale=1):
    """Objects at the bottom left in front of a page of text (or of a picture)."""
    return layer(BACK_PAGE, back, *((rows, 0, SIZE - len(rows)) for rows in objects), scale=scale)


def pictures(scale=1):
    """The odd-numbered pictures, 1 to 41 (books and folders as closed/open pairs)."""
    lay = functools.partial(layer, scale=scale)
    front = functools.partial(in_front, scale=scale)
    text = lay(PAGE, TEXT)
    return {
        1: lay(BOOK_CLOSED),
        2: lay(BOOK_OPEN),
        5: lay(FOLDER_CLOSED),
        6: lay(FOLDER_OPEN),
        9: lay(PAGE, QUESTION),
        11: text,
        13: front(GLOBE),
        15: front(GLOBE, back=BACK_PICTURE),
        17: lay(PAGE, INFO),
        19: lay(PAGE, ARROW),
        21: front(SMALL_OPEN_BOOK),
        23: front(ENVELOPE_OPEN),
        25: front(ENVELOPE_CLOSED),
        27: front(PERSON),
        29: front(SPEAKER),
        31: front(DISC),
        33: front(PROJECTOR),
        35: lay(PAGE, NUMBERS),
        37: front(BULB),
        39: lay(SHEET, (PENCIL, 2, 0)),
        41: front(SPANNER, SCREWDRIVER),
    }


def with_star(pixels, scale=1):
    x, y = STAR_AT[0] * scale, STAR_AT[1] * scale
    starred = [row[:] for row in pixels]
    for dy, row in enumerate(double(STAR) if scale == 2 else STAR):
        for dx, c in enumerate(row):
            if c != ".":
                starred[y + dy][x + dx] = COLOURS[c]
    return starred


def images(scale=1):
    """All 43 images, index n is image n, at 16 x 16 or (scale 2) at 32 x 32."""
    base = pictures(scale)
    size = SIZE * scale
    result = [[[CLEAR] * size for _ in range(size)]]
    # 1/2 closed and open book, 3/4 the same starred; 5/6 and 7/8 likewise for the folder.
    for closed, opened in ((1, 2), (5, 6)):
        result += [base[closed], base[opened], with_star(base[closed], scale),
                   with_star(base[opened], scale)]
    for n in range(9, 43, 2):
        result += [base[n], with_star(base[n], scale)]
    assert len(result) == 43
    return result


def bmp(pixels):
    """A 4-bit BMP file, rows stored bottom up."""
    size = len(pixels)
    rows = b"".join(
        bytes((row[x] << 4) | row[x + 1] for x in range(0, size, 2)) for row in reversed(pixels)
    )
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 4, 0, len(rows), 2835, 2835, 16, 0)
    return header + info + palette + rows


def png(width, height, rgb_rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rgb_rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def sheet(all_images, doubles):
    """All images on a white ground (the tree's) at 100 %, at 200 % and at 400 %, then the
    100 % row again on a grey ground; then the pictures drawn at 32 x 32 as they show at 200 %
    and, enlarged, at 400 %."""
    gap, per_row = 4, 11
    white, grey = (255, 255, 255), (192, 192, 192)
    bands = [(all_images, 1, len(all_images), white), (all_images, 2, per_row, white),
             (all_images, 4, per_row, white), (all_images, 1, len(all_images), grey),
             (doubles, 1, per_row, white), (doubles, 2, per_row, white)]
    width = max(cols * (len(images[0]) * zoom + gap) + gap for images, zoom, cols, _ in bands)
    out = []
    for images, zoom, cols, ground in bands:
        size = len(images[0])
        cell = size * zoom + gap
        lines = (len(images) + cols - 1) // cols
        band = [[ground] * width for _ in range(lines * cell + gap)]
        for n, pixels in enumerate(images):
            ox, oy = gap + (n % cols) * cell, gap + (n // cols) * cell
            for y in range(size * zoom):
                for x in range(size * zoom):
                    c = pixels[y // zoom][x // zoom]
                    if c != CLEAR:
                        band[oy + y][ox + x] = PALETTE[c]
        out += band + [[(0, 0, 0)] * width]
    return png(width, len(out), out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    if "--out" in sys.argv:
        here = sys.argv[sys.argv.index("--out") + 1]
    all_images, doubles = images(), images(2)
    for n, (pixels, doubled) in enumerate(zip(all_images, doubles)):
        with open(os.path.join(here, "QBBM%d.bmp" % n), "wb") as f:
            f.write(bmp(pixels))
        with open(os.path.join(here, "QBBM%d@2x.bmp" % n), "wb") as f:
            f.write(bmp(doubled))
    if "--sheet" in sys.argv:
        with open(sys.argv[sys.argv.index("--sheet") + 1], "wb") as f:
            f.write(sheet(all_images, doubles))


if __name__ == "__main__":
    main()
