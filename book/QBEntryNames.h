// What an entry's name says of it: its extension, and the kind of data the reader takes it for;
// and how a source file's path becomes an entry name.
#pragma once

#include <QByteArray>
#include <QString>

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

// The entry a topic names: the name before its first "#", which names a place in that page
// (contents entries, keywords and display commands may name one).
QByteArray TopicEntry(const QByteArray& Topic);

// A page's topic name: its path without the .htm or .html extension, every other "." made a
// "_", in folder names too. The reader takes what follows a name's last dot for an extension
// and its search leaves such names out. "_" needs no escape in a link or a file name and,
// rarer than "-" in the names of pages, seldom makes the name of another page.
QString PageTopicName(const QString& PagePath);

// The name a file gets when an earlier one already has Name: "~N" (N from 2) before its
// extension, so that the reader takes it for the same kind of data. "~" needs no escape in a
// link, makes no extension and no outside address, and is rare in the names of files.
QString DistinctEntryName(const QString& Name, int N);
