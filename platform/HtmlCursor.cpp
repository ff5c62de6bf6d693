// Kept apart because the cursor-slot header and the control headers both name the slots.
#include "platform/HtmlCursor.h"

#include "platform/Cursors.h"

std::optional<QCursor> PageCursorOf(int Slot) {
    if (Slot == crDefault) return std::nullopt;
    return ScreenCursor(TCursor(Slot));
}
