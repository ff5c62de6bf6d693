// qbc build: an HTML site folder, as an author keeps it, compiled into one book file.
#pragma once

#include "tools/qbcCommon.h"

#include <QString>

// The files at the top of the source folder that become reserved entries.
struct TWellKnownFile {
    const char* File;  // lower case; matched without regard to case
    const char* Entry; // the reserved entry
    const char* What;
};
extern const TWellKnownFile WellKnownFiles[];
extern const int WellKnownFileCount;

// Raises EQbcError for any fault of the sources; the output is then left as it was.
void BuildBook(const QString& SourceDir, const QString& OutputFile, const TQbcOutput& Output);
