// Cursor slots: their shapes, their names and the program-wide replacements.
#include "platform/controls/Cursors.h"

#include <gtest/gtest.h>

// Checks cursor slots in both directions, from slot to shape and between slot and name.
// CursorShapeOf gives the built-in shape, ScreenCursor the one in force, and the two agree until a
// replacement is installed. Replacements last for the whole program, so the test that installs
// them also resets them.
TEST(Cursors, SlotsShowTheirShapes) {
    struct {
        TCursor Slot;
        Qt::CursorShape Shape;
    } Cases[] = {
        {crDefault, Qt::ArrowCursor},
        {crNone, Qt::BlankCursor},
        {crIBeam, Qt::IBeamCursor},
        {crSizeNESW, Qt::SizeBDiagCursor},
        {crSizeNWSE, Qt::SizeFDiagCursor},
        {crHourGlass, Qt::WaitCursor},
        {crDrag, Qt::DragMoveCursor},
        {crHSplit, Qt::SplitHCursor},
        {crVSplit, Qt::SplitVCursor},
        {crHandPoint, Qt::PointingHandCursor},
        {crSizeAll, Qt::SizeAllCursor},
        {crSizeSE, Qt::SizeFDiagCursor},
        {-5, Qt::ArrowCursor},
        {-31, Qt::ArrowCursor},
        {7, Qt::ArrowCursor},
    };
    // Slots without a shape of their own, such as -5, -31 and 7, fall back to the arrow.
    for (const auto& C : Cases) {
        EXPECT_EQ(CursorShapeOf(C.Slot), C.Shape) << C.Slot;
        EXPECT_EQ(ScreenCursor(C.Slot).shape(), C.Shape) << C.Slot;
    }
}

TEST(Cursors, HandCursorsReplaceHandPointAndDragUntilReset) {
    InstallHandCursors();
    EXPECT_EQ(ScreenCursor(crHandPoint).shape(), Qt::OpenHandCursor);
    EXPECT_EQ(ScreenCursor(crDrag).shape(), Qt::ClosedHandCursor);
    EXPECT_EQ(ScreenCursor(crMultiDrag).shape(), Qt::DragCopyCursor);
    // The built-in shape stays what a reset returns to.
    EXPECT_EQ(CursorShapeOf(crHandPoint), Qt::PointingHandCursor);
    // Each reset covers one slot, so both replaced ones need a call.
    ResetScreenCursor(crHandPoint);
    ResetScreenCursor(crDrag);
    EXPECT_EQ(ScreenCursor(crHandPoint).shape(), Qt::PointingHandCursor);
    EXPECT_EQ(ScreenCursor(crDrag).shape(), Qt::DragMoveCursor);
}

TEST(Cursors, NamesMapToSlotsAndBack) {
    struct {
        const char* Ident;
        // Empty for an unknown name, which keeps it apart from crDefault.
        std::optional<TCursor> Slot;
    } Cases[] = {
        {"crDefault", crDefault}, {"crHandPoint", -21}, {"CRHANDPOINT", -21},
        {"crDrag", -12},          {"crSize", -22},      {"crSizeAll", -22},
        {"crSizeSE", -30},        {"crHand", {}},       {"", {}},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(CursorFromIdent(C.Ident), C.Slot) << C.Ident;
    // Two names share -22, and the way back picks crSizeAll, not crSize.
    EXPECT_EQ(CursorToIdent(-22), "crSizeAll");
    EXPECT_EQ(CursorToIdent(crHSplit), "crHSplit");
    // A slot without a name gives an empty string.
    EXPECT_EQ(CursorToIdent(5), "");
}
