// The window template reader: the entry "|MAINFORM" (resource header, "TPF0" stream) read into
// an existing main window.
#pragma once

#include "components/Classes.h"
#include "components/Streams.h"

// Reads the template in Bytes (from position 0) into MainWindow, a form: the root record's
// properties go to the window, child records become components owned by it. Texts are decoded
// in the code page of Charset. Raises EReadError on any failure; components made before the
// failing record stay, the failing one is freed.
void ReadTemplate(TMemoryStream& Bytes, TComponent& MainWindow, int Charset = 0);
