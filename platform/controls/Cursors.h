// The screen's cursor slots (crXxx numbers) and their Qt cursors; slots can be replaced for the
// whole program, as the two hand cursors replace crHandPoint and crDrag.
#pragma once

#include <QByteArray>
#include <QCursor>
#include <cstdint>
#include <optional>

using TCursor = int16_t;

enum : TCursor {
    crDefault = 0,
    crNone = -1,
    crArrow = -2,
    crCross = -3,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crUpArrow = -10,
    crHourGlass = -11,
    crDrag = -12,
    crNoDrop = -13,
    crHSplit = -14,
    crVSplit = -15,
    crMultiDrag = -16,
    crSQLWait = -17,
    crNo = -18,
    crAppStart = -19,
    crHelp = -20,
    crHandPoint = -21,
    crSizeAll = -22,
    crSize = -22,
    crSizeNW = -23,
    crSizeN = -24,
    crSizeNE = -25,
    crSizeW = -26,
    crSizeE = -27,
    crSizeSW = -28,
    crSizeS = -29,
    crSizeSE = -30,
};

// The built-in shape of a slot; unknown slots, positive ones included, show the arrow.
Qt::CursorShape CursorShapeOf(TCursor Slot);
// The cursor a slot shows now: its replacement if it has one, else its built-in shape.
QCursor ScreenCursor(TCursor Slot);
void SetScreenCursor(TCursor Slot, const QCursor& Cursor);
// Back to the built-in shape.
void ResetScreenCursor(TCursor Slot);
// The screen's cursor is one value, not a stack: the hourglass (true) or the default (false).
void ShowScreenHourGlass(bool On);
// Whether the hourglass is what the screen shows now.
bool ScreenIsHourGlass();
// The open hand for crHandPoint and the closed, grabbing hand for crDrag.
void InstallHandCursors();

// Name table for reading templates: "crHandPoint" <-> -21. Names compare without case.
std::optional<TCursor> CursorFromIdent(const QByteArray& Ident);
QByteArray CursorToIdent(TCursor Slot);
