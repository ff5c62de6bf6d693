// The extension of an entry name and the data type it gives.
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
