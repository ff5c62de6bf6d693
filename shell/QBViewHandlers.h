// The main window's published methods: the names a window template's event properties may give,
// each with the event shape it binds as. The window publishes them from here, so a new handler
// is one more row.
#pragma once

#include <any>
#include <span>

class TFrmMain;

struct TMainWindowHandler {
    const char* Name;
    // The handler of Window as a std::function of its event's type; null for a published method
    // with no event shape, whose name a template may give but which binds to nothing.
    std::any (*Bind)(TFrmMain& Window);
};

// Every published method of TFrmMain, the event handlers first.
std::span<const TMainWindowHandler> MainWindowHandlers();
