// The window template reader: the entry "|MAINFORM" (resource header, "TPF0" stream) read into
// an existing main window.
#pragma once

#include "components/Classes.h"
#include "components/Streams.h"

// The resource header in front of the component stream, as the reader checks it: it looks at the
// first 79 bytes only (marker 0xFF, type 10, a name of at most 76 characters ended by a zero byte),
// skips the 6 ignored bytes after the name and expects "TPF0".
struct TTemplateHeader {
    int64_t ComponentsAt = 0; // where the root component record begins, just after "TPF0"
    QString Reason;           // why the header is refused; empty when it is sound
    int64_t Offset = 0;       // the byte the refusal points at
    bool Ok() const { return Reason.isEmpty(); }
};
TTemplateHeader ReadTemplateHeader(const QByteArray& Resource);

// The longest resource name the reader finds the stream after.
constexpr int MaxTemplateResourceName = 76;
// Stream, a component stream that begins with "TPF0", behind the resource header the reader
// expects, under the resource name Name (at most MaxTemplateResourceName bytes, no zero byte).
QByteArray TemplateResource(const QByteArray& Name, const QByteArray& Stream);
// The signature every component stream begins with.
inline constexpr char TemplateSignature[] = "TPF0";

// Reads the template in Bytes (from position 0) into MainWindow, a form: the root record's
// properties go to the window, child records become components owned by it. Texts are decoded
// in the code page of Charset. Raises EReadError on any failure; components made before the
// failing record stay, the failing one is freed.
void ReadTemplate(TMemoryStream& Bytes, TComponent& MainWindow, int Charset = 0);
