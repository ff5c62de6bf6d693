// A window template read as the reader reads it, into the reader's own main window, without
// opening or showing anything: qbc's judgement of a book's "|MAINFORM".
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reads Resource (resource header and component stream, texts in the code page of Charset) with
// the template class set into a TFrmMain made for the check; nothing when the reader would read
// it, else the reader's own message. The controls are real widgets, never shown, so a
// QApplication must exist (std::logic_error otherwise).
std::optional<QString> CheckWindowTemplate(const QByteArray& Resource, int Charset);
