// Books changed after our writer made them: the damage that tests need and a writer never makes
// (a directory rewritten, bytes put behind it, the trailer's fields replaced).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// Data as our writer deflates it: the stream of a one-entry book.
QByteArray DeflateWithWriter(const QByteArray& Data);
// The book with Change applied to its inflated directory and Between put after the directory's
// stream, before the trailer.
void RewriteDirectory(const QString& Book, const std::function<void(QByteArray&)>& Change,
                      const QByteArray& Between = {});
// The directory cut after its first Keep records, its record count left as it was.
void KeepDirectoryRecords(QByteArray& Directory, int Keep);
// The trailer with its directory position or version replaced.
void SetTrailer(const QString& Book, std::optional<int32_t> Position,
                std::optional<int32_t> Version);
// The first bytes of the entry's stream overwritten, so that it no longer inflates.
void DamageEntry(const QString& Book, const QByteArray& Name);
