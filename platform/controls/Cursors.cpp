// Cursor slots: one table of names, numbers and Qt shapes, and the program-wide replacements.
#include "platform/controls/Cursors.h"

#include <QGuiApplication>
#include <QHash>

namespace {

// Maps cursor slot numbers to names and Qt shapes through one constant table, with a program-wide
// hash of replacements laid over it. Shape and name lookups scan the table in order and ignore
// replacements; ScreenCursor checks the hash first and falls back to the table. The hourglass
// functions go through ScreenCursor, so a replaced crHourGlass affects both showing and detecting
// it.
struct TCursorEntry {
    const char* Ident;
    TCursor Slot;
    Qt::CursorShape Shape;
};

// In slot order; the LCL-only slots follow the shared ones.
const TCursorEntry CursorTable[] = {
    {"crDefault", crDefault, Qt::ArrowCursor},
    {"crNone", crNone, Qt::BlankCursor},
    {"crArrow", crArrow, Qt::ArrowCursor},
    {"crCross", crCross, Qt::CrossCursor},
    {"crIBeam", crIBeam, Qt::IBeamCursor},
    {"crSizeNESW", crSizeNESW, Qt::SizeBDiagCursor},
    {"crSizeNS", crSizeNS, Qt::SizeVerCursor},
    {"crSizeNWSE", crSizeNWSE, Qt::SizeFDiagCursor},
    {"crSizeWE", crSizeWE, Qt::SizeHorCursor},
    {"crUpArrow", crUpArrow, Qt::UpArrowCursor},
    {"crHourGlass", crHourGlass, Qt::WaitCursor},
    {"crDrag", crDrag, Qt::DragMoveCursor},
    {"crNoDrop", crNoDrop, Qt::ForbiddenCursor},
    {"crHSplit", crHSplit, Qt::SplitHCursor},
    {"crVSplit", crVSplit, Qt::SplitVCursor},
    {"crMultiDrag", crMultiDrag, Qt::DragCopyCursor},
    {"crSQLWait", crSQLWait, Qt::WaitCursor},
    {"crNo", crNo, Qt::ForbiddenCursor},
    {"crAppStart", crAppStart, Qt::BusyCursor},
    {"crHelp", crHelp, Qt::WhatsThisCursor},
    {"crHandPoint", crHandPoint, Qt::PointingHandCursor},
    {"crSizeAll", crSizeAll, Qt::SizeAllCursor},
    {"crSize", crSize, Qt::SizeAllCursor},
    {"crSizeNW", crSizeNW, Qt::SizeFDiagCursor},
    {"crSizeN", crSizeN, Qt::SizeVerCursor},
    {"crSizeNE", crSizeNE, Qt::SizeBDiagCursor},
    {"crSizeW", crSizeW, Qt::SizeHorCursor},
    {"crSizeE", crSizeE, Qt::SizeHorCursor},
    {"crSizeSW", crSizeSW, Qt::SizeBDiagCursor},
    {"crSizeS", crSizeS, Qt::SizeVerCursor},
    {"crSizeSE", crSizeSE, Qt::SizeFDiagCursor},
};

// Built on the first call, so it is ready even when another file's static initialiser asks for it.
QHash<TCursor, QCursor>& Replaced() {
    static QHash<TCursor, QCursor> Slots;
    return Slots;
}

} // namespace

Qt::CursorShape CursorShapeOf(TCursor Slot) {
    for (const TCursorEntry& E : CursorTable)
        if (E.Slot == Slot) return E.Shape;
    // Slot -5, for example, has no entry and ends here; the result looks the same as for
    // crDefault.
    return Qt::ArrowCursor;
}

QCursor ScreenCursor(TCursor Slot) {
    const auto It = Replaced().constFind(Slot);
    return It != Replaced().constEnd() ? *It : QCursor(CursorShapeOf(Slot));
}

void SetScreenCursor(TCursor Slot, const QCursor& Cursor) {
    // Overwrites an earlier replacement. An override cursor already on screen keeps its old look,
    // since it holds a copy.
    Replaced().insert(Slot, Cursor);
}

void ResetScreenCursor(TCursor Slot) {
    Replaced().remove(Slot);
}

void ShowScreenHourGlass(bool On) {
    // Qt stacks override cursors, so all are popped first: two calls with true still leave one
    // entry, and a single false clears it.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (On) QGuiApplication::setOverrideCursor(ScreenCursor(crHourGlass));
}

bool ScreenIsHourGlass() {
    const QCursor* C = QGuiApplication::overrideCursor();
    // Compares shapes only, so an override set elsewhere with the same shape also counts.
    return C && C->shape() == ScreenCursor(crHourGlass).shape();
}

void InstallHandCursors() {
    SetScreenCursor(crHandPoint, QCursor(Qt::OpenHandCursor));
    SetScreenCursor(crDrag, QCursor(Qt::ClosedHandCursor));
}

std::optional<TCursor> CursorFromIdent(const QByteArray& Ident) {
    for (const TCursorEntry& E : CursorTable)
        if (Ident.compare(E.Ident, Qt::CaseInsensitive) == 0) return E.Slot;
    // Zero could not signal failure, because it is crDefault.
    return std::nullopt;
}

QByteArray CursorToIdent(TCursor Slot) {
    // The first name of a slot wins, so -22 writes as crSizeAll, never as the alias crSize.
    for (const TCursorEntry& E : CursorTable)
        if (E.Slot == Slot) return E.Ident;
    // Empty for a slot outside the table, even if it has a replacement.
    return {};
}
