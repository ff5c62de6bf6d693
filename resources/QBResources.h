// Resources built into the program: the form resources of the main window and of the popup
// window, compiled from their text forms at build time, and the contents tree's images.
#pragma once

#include <QByteArray>

// The main window's description as a "|MAINFORM"-style resource (header, "TPF0", records), to
// be read into the window with ReadTemplate when it is created.
QByteArray MainFormResource();
// The popup topic window's description, in the same form, read into each popup when it is made.
QByteArray PopupFormResource();
// Tree image N (0 to 42) as a 16 x 16, 16-colour BMP file whose magenta pixels are transparent,
// or at Scale 2 the same picture drawn at 32 x 32; empty for any other N or Scale.
QByteArray TreeImageResource(int N, int Scale = 1);
