// A window template read the way the reader reads it, without showing anything: qbc verify's
// check that a book's "|MAINFORM" will build the reader's window.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reads Resource (resource header and component stream) with the template class set into a
// stand-in for the reader's main window; empty when that succeeds, else the reader's message.
// The controls are real widgets, never shown: without a QApplication nothing can be read and
// nothing is reported.
std::optional<QString> CheckWindowTemplate(const QByteArray& Resource, int Charset);
