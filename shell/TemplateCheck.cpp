// The template check: the reader's template reader and class set over a main window made for it.
#include "shell/TemplateCheck.h"

#include "book/QBTemplate.h"
#include "shell/TemplateClasses.h"
#include "shell/uQBviewMain.h"

#include <QApplication>
#include <stdexcept>

std::optional<QString> CheckWindowTemplate(const QByteArray& Resource, int Charset) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw std::logic_error("a window template is read into real widgets, which need a "
                               "QApplication");
    RegisterTemplateClasses();
    TFrmMain Window(nullptr, TFrmMain::TUse::TemplateCheck);
    TMemoryStream Bytes;
    Bytes.Data() = Resource;
    // The reader's template step fails on anything the read raises, not only on read errors.
    try {
        ReadTemplate(Bytes, Window, Charset);
    } catch (const EReadError& Error) {
        return Error.Message();
    } catch (const std::exception& Error) {
        return QString::fromLocal8Bit(Error.what());
    } catch (...) {
        return QStringLiteral("the read failed");
    }
    return std::nullopt;
}
