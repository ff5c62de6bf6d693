// The screen cursor a viewer's Cursor number shows, including the replaced hand cursors.
#pragma once

#include <QCursor>
#include <optional>

// None for crDefault: the page then keeps the text view's own cursor.
std::optional<QCursor> PageCursorOf(int Slot);
