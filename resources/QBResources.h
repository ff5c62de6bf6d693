// Descriptions built into the program: the main window's own form resource, compiled from its
// text form at build time.
#pragma once

#include <QByteArray>

// The main window's description as a "|MAINFORM"-style resource (header, "TPF0", records), to
// be read into the window with ReadTemplate when it is created.
QByteArray MainFormResource();
