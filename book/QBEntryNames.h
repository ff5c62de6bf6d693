// What an entry's name says of it: its extension, and the kind of data the reader takes it for.
#pragma once

#include <QByteArray>

// From the name's last "." on, provided no "\" or ":" follows that dot; empty when there is
// none. Topic names have none; pictures, sounds and other files have one.
QByteArray EntryExtension(const QByteArray& Name);
inline bool HasExtension(const QByteArray& Name) {
    return !EntryExtension(Name).isEmpty();
}

// The kinds of data: pages (and names without an extension), pictures, texts, anything else.
enum : int { dtPage = 0, dtPicture = 1, dtText = 2, dtOther = 9 };
// The extension, lower-cased, found anywhere inside a kind's list of extensions gives that
// kind, pages first.
int GetDataType(const QByteArray& Name);
