// qbc verify's reading of a window template: the reader's template reader and class set over a
// main window that publishes the names of the reader's handlers.
#include "tools/TextFormCheck.h"

#include "book/QBTemplate.h"
#include "platform/controls/Forms.h"
#include "platform/controls/OneInstance.h"
#include "shell/TemplateClasses.h"

#include <QApplication>

namespace {

// The published methods of the reader's main window. A template may name any of them in an
// event property; here they bind to nothing, since only the name decides whether reading works.
const char* const MainWindowMethods[] = {
    "FormCreate",
    "FormDestroy",
    "CloseSplashForm",
    "CommandButtonClick",
    "VIEWMenuClick",
    "VIEWMenuPopup",
    "VIEWHistoryChange",
    "ContentTreeChange",
    "KeywordListClick",
    "SearchListClick",
    "VIEWHotSpotTargetClick",
    "VIEWHotSpotTargetCovered",
    "VIEWStreamRequest",
    "VIEWImageRequest",
    "VIEWMouseDown",
    "VIEWMouseUp",
    "VIEWMouseMove",
    "VIEWKeyDown",
    "keywordmenuClick",
    "OneInstanceInstanceStarted",
    "OpenFile",
    "CloseFile",
    "ConnectMainForm",
    "ExecCommand",
    "EnableControl",
    "GetDataType",
    "LoadTopic",
    "SyncTopic",
    "MessBox",
    "freekeywordmenu",
    "PlayWAV",
    "Lang",
    "ExecuteScript",
};

class TTemplateCheckWindow : public TForm {
public:
    TTemplateCheckWindow() : TForm(nullptr) {
        DeclareFieldClass(TOneInstance::StaticClassInfo());
        for (const char* Name : MainWindowMethods)
            PublishName(QString::fromLatin1(Name));
    }
};

} // namespace

std::optional<QString> CheckWindowTemplate(const QByteArray& Resource, int Charset) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return std::nullopt;
    RegisterTemplateClasses();
    TTemplateCheckWindow Window;
    TMemoryStream Bytes;
    Bytes.Data() = Resource;
    try {
        ReadTemplate(Bytes, Window, Charset);
    } catch (const EReadError& Error) {
        return Error.Message();
    }
    return std::nullopt;
}
