// Arbitrary bytes read as a window template into a fresh main window. Only the reader's own
// error may come out; anything else (a crash, another exception, a sanitizer report) is a find.
#include "book/QBTemplate.h"
#include "platform/controls/Forms.h"

#include "shell/TemplateClasses.h"

#include <QApplication>
#include <cstdint>

namespace {

// A main window that publishes a handler of each common shape, as the real one does.
class TFuzzWindow : public TForm {
public:
    TFuzzWindow() : TForm(nullptr) {
        PublishMethod<TNotifyEvent>("FormCreate", [](TObject*) {});
        PublishMethod<TNotifyEvent>("CommandButtonClick", [](TObject*) {});
        PublishMethod<TMouseEvent>("VIEWMouseDown",
                                   [](TObject*, TMouseButton, TShiftState, int, int) {});
        PublishName("OpenFile");
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notices about the damaged pictures of the inputs would be written thousands of times a
    // second; only critical and fatal messages say something here.
    static const QtMessageHandler Default = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(
        [](QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
            if (Type == QtCriticalMsg || Type == QtFatalMsg) Default(Type, Context, Message);
        });
    new QApplication(*Argc, *Argv);
    RegisterClasses({&TWinControl::StaticClassInfo(), &TGraphicControl::StaticClassInfo(),
                     &TCustomControl::StaticClassInfo()});
    RegisterTemplateClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TFuzzWindow Window;
    TMemoryStream S;
    S.Data() = QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size));
    try {
        ReadTemplate(S, Window);
    } catch (const EReadError&) {
    }
    return 0;
}
