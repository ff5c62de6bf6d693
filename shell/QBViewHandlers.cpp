// The table of the main window's published methods and the binding of each to a window.
#include "shell/QBViewHandlers.h"

#include "navigation/QBPagecontrol.h"
#include "platform/controls/OneInstance.h"
#include "platform/viewer/FramView.h"
#include "shell/uQBviewMain.h"

#include <utility>

namespace {

// Handler of Window as an event of type Event; the window outlives the components it binds.
template <class Event, auto Handler> std::any Bind(TFrmMain& Window) {
    // The result holds exactly the type Event, and std::any gives it back only to a cast that
    // names that same type. Forwarding keeps reference parameters as references, so a handler that
    // sets an argument such as Handled changes the caller's variable. The window is captured by
    // reference, not copied.
    return Event([&Window](auto&&... Arguments) {
        (Window.*Handler)(std::forward<decltype(Arguments)>(Arguments)...);
    });
}

// Has the type of the Bind field, so such rows sit in the same table. Calling through it is
// undefined: code that walks the table must test Bind for null first.
constexpr std::any (*NoEventShape)(TFrmMain&) = nullptr;

// The compiler checks that each handler accepts its event's arguments, but not that the quoted
// name matches the method beside it. A misspelt name still builds and is simply published under
// the wrong spelling.
const TMainWindowHandler Handlers[] = {
    {"FormCreate", Bind<TNotifyEvent, &TFrmMain::FormCreate>},
    {"FormDestroy", Bind<TNotifyEvent, &TFrmMain::FormDestroy>},
    {"CloseSplashForm", Bind<TNotifyEvent, &TFrmMain::CloseSplashForm>},
    {"CommandButtonClick", Bind<TNotifyEvent, &TFrmMain::CommandButtonClick>},
    {"VIEWMenuClick", Bind<TNotifyEvent, &TFrmMain::VIEWMenuClick>},
    {"VIEWMenuPopup", Bind<TNotifyEvent, &TFrmMain::VIEWMenuPopup>},
    {"VIEWHistoryChange", Bind<TNotifyEvent, &TFrmMain::VIEWHistoryChange>},
    {"ContentTreeChange", Bind<TDataChangeEvent, &TFrmMain::ContentTreeChange>},
    {"KeywordListClick", Bind<TNotifyEvent, &TFrmMain::KeywordListClick>},
    {"SearchListClick", Bind<TNotifyEvent, &TFrmMain::SearchListClick>},
    {"VIEWHotSpotTargetClick", Bind<THotSpotTargetClickEvent, &TFrmMain::VIEWHotSpotTargetClick>},
    {"VIEWHotSpotTargetCovered", Bind<THotSpotTargetEvent, &TFrmMain::VIEWHotSpotTargetCovered>},
    {"VIEWStreamRequest", Bind<TStreamRequestEvent, &TFrmMain::VIEWStreamRequest>},
    {"VIEWImageRequest", Bind<TGetImageEvent, &TFrmMain::VIEWImageRequest>},
    {"VIEWMouseDown", Bind<TMouseEvent, &TFrmMain::VIEWMouseDown>},
    {"VIEWMouseUp", Bind<TMouseEvent, &TFrmMain::VIEWMouseUp>},
    {"VIEWMouseMove", Bind<TMouseMoveEvent, &TFrmMain::VIEWMouseMove>},
    {"VIEWKeyDown", Bind<TKeyEvent, &TFrmMain::VIEWKeyDown>},
    {"keywordmenuClick", Bind<TNotifyEvent, &TFrmMain::keywordmenuClick>},
    {"OneInstanceInstanceStarted",
     Bind<TInstanceStartedEvent, &TFrmMain::OneInstanceInstanceStarted>},
    {"OpenFile", NoEventShape},
    {"CloseFile", NoEventShape},
    {"ConnectMainForm", NoEventShape},
    {"ExecCommand", NoEventShape},
    {"EnableControl", NoEventShape},
    {"GetDataType", NoEventShape},
    {"LoadTopic", NoEventShape},
    {"SyncTopic", NoEventShape},
    {"MessBox", NoEventShape},
    {"freekeywordmenu", NoEventShape},
    {"PlayWAV", NoEventShape},
    {"Lang", NoEventShape},
    {"ExecuteScript", NoEventShape},
};

} // namespace

std::span<const TMainWindowHandler> MainWindowHandlers() {
    // The span takes its length from the array, so a new row needs no count changed. The table has
    // static storage, which keeps the span valid after the return.
    return Handlers;
}
