// The extension of an entry name and the data type it gives; the names qbc gives source files.
#include "book/QBEntryNames.h"

// Maps an entry name to a data type by its extension, found by scanning back to the last dot; a
// backslash or colon met first means none, which counts as a page.
QByteArray EntryExtension(const QByteArray& Name) {
    for (qsizetype I = Name.size(); I-- > 0;) {
        const char C = Name[I];
        if (C == '.') return Name.mid(I);
        if (C == '\\' || C == ':') return {};
    }
    return {};
}

int GetDataType(const QByteArray& Name) {
    const QByteArray Ext = EntryExtension(Name).toLower();
    if (Ext.isEmpty() || QByteArrayLiteral(".htm|.html").contains(Ext)) return dtPage;
    if (QByteArrayLiteral(".jpg|.jpeg|.gif").contains(Ext)) return dtPicture;
    if (QByteArrayLiteral(".txt").contains(Ext)) return dtText;
    return dtOther;
}

QString PageTopicName(const QString& PagePath) {
    return PagePath.left(PagePath.lastIndexOf(u'.')).replace(u'.', u'_');
}

QString DistinctEntryName(const QString& Name, int N) {
    // The extension begins at a ".", on a character's boundary: decoded, it is Name's end.
    QString Extension = QString::fromUtf8(EntryExtension(Name.toUtf8()));
    // A dot in a folder's name makes no extension of a file's own name.
    if (Extension.contains(u'/')) Extension.clear();
    return Name.chopped(Extension.size()) + u'~' + QString::number(N) + Extension;
}

QByteArray TopicEntry(const QByteArray& Topic) {
    const qsizetype Hash = Topic.indexOf('#');
    return Hash < 0 ? Topic : Topic.left(Hash);
}
