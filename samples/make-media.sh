#!/bin/sh
# Makes the guide's pictures and sounds again (ImageMagick and python3); the results are
# committed, so a build needs neither tool.
set -e
cd "$(dirname "$0")/guide"

# The reader's window: tool bar, navigation pane, page, status bar.
convert -size 320x200 xc:'#f4f4f4' -stroke '#333333' -strokewidth 1 \
    -fill '#c8d8f0' -draw 'rectangle 4,4 315,26' \
    -fill '#e8f0e0' -draw 'rectangle 4,30 100,176' \
    -fill white -draw 'rectangle 106,30 315,176' \
    -fill '#dddddd' -draw 'rectangle 4,180 315,195' \
    -stroke none -fill '#222222' -pointsize 11 \
    -draw "text 10,19 'tool bar: back, next, home, print, A+, A-, about'" \
    -draw "text 10,46 'Contents'" -draw "text 10,60 'Index'" -draw "text 10,74 'Search'" \
    -draw "text 120,100 'the page'" -draw "text 10,192 'status bar'" \
    -depth 8 pictures/window.png

# The contents tree: a closed book, an open book and a page.
convert -size 96x32 xc:white -stroke '#553300' -strokewidth 1 \
    -fill '#aa5522' -draw 'rectangle 4,6 26,26' \
    -fill '#f0c080' -draw 'polygon 36,8 48,12 60,8 60,26 48,30 36,26' \
    -fill '#ffffff' -draw 'rectangle 70,4 88,28' -draw 'line 73,10 85,10' \
    -draw 'line 73,15 85,15' -draw 'line 73,20 85,20' \
    pictures/contents.gif

# A magnifying glass for the search page (a Windows bitmap).
convert -size 32x32 xc:white -stroke '#202020' -strokewidth 3 -fill '#d0e8ff' \
    -draw 'circle 13,13 13,4' -draw 'line 19,19 29,29' -type TrueColor \
    BMP3:pictures/search.bmp

# A shelf of books for the welcome page.
convert -size 160x90 gradient:'#fdf6e3-#d8c9a0' -stroke '#402010' -strokewidth 1 \
    -fill '#8b2f2f' -draw 'rectangle 20,20 40,80' -fill '#2f5a8b' -draw 'rectangle 44,14 62,80' \
    -fill '#3c7a3c' -draw 'rectangle 66,24 84,80' -fill '#8b7a2f' -draw 'rectangle 88,18 110,80' \
    -fill '#5a3c7a' -draw 'rectangle 114,28 134,80' -fill '#604020' -draw 'rectangle 10,80 150,86' \
    -quality 85 pictures/shelf.jpg

# The window icon.
convert -size 32x32 xc:none -stroke '#402010' -fill '#2f5a8b' -draw 'rectangle 6,3 26,29' \
    -fill white -draw 'rectangle 10,8 22,12' book.ico

# Short tones for choosing a page and clicking a link.
python3 - <<'PY'
import math, struct, wave
def tone(name, hertz, seconds):
    rate = 11025
    with wave.open(name, "wb") as w:
        w.setnchannels(1); w.setsampwidth(1); w.setframerate(rate)
        n = int(rate * seconds)
        w.writeframes(bytes(int(128 + 60 * math.sin(2 * math.pi * hertz * i / rate) *
                                (1 - i / n)) for i in range(n)))
tone("sounds/page.wav", 660, 0.12)
tone("sounds/click.wav", 1320, 0.05)
PY
