// A table of NAME=value lines loaded from a reserved entry ("|CONFIG", "|LANGUAGE"), with the
// readers for the value forms the reader understands. Nothing else parses settings by hand.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <cstdint>
#include <functional>
#include <optional>

class TQBFile;

// Text split into lines as every reserved text entry is read: lines break at CR LF, CR or LF, a
// NUL ends the text, empty lines are kept, and a final line break starts no empty line.
QList<QByteArray> SplitTextLines(const QByteArray& Bytes);
// The same lines as parts of Bytes, which must outlive them: for reading many lines without a copy
// of each.
QList<QByteArrayView> SplitTextLineViews(QByteArrayView Bytes);
// The same lines one by one, until Found says a line is the one looked for: whether one was.
bool FindTextLine(QByteArrayView Bytes, const std::function<bool(QByteArrayView)>& Found);

class TQBTable {
public:
    // The lines of SplitTextLines.
    void LoadFromBytes(const QByteArray& Bytes);
    const QList<QByteArray>& Lines() const { return FLines; }
    void Clear() { FLines.clear(); }

    // Value of the first line whose name (text before the first '=') equals Name, letter case
    // ignored; empty when none matches.
    QByteArray Value(const QByteArray& Name) const;
    // The language text of Key, or Key itself when the value is empty.
    QByteArray Lang(const QByteArray& Key) const;
    // Exactly "1" / exactly "0".
    bool IsOn(const QByteArray& Name) const;
    bool IsOff(const QByteArray& Name) const;
    std::optional<int32_t> Integer(const QByteArray& Name) const;
    std::optional<uint32_t> Colour(const QByteArray& Name) const;

private:
    QList<QByteArray> FLines;
};

// The code page of the book's texts: the low byte of CHARSET, 0 without it.
int BookCharset(const TQBTable& Config);
// The same read from the book's "|CONFIG" entry.
int BookCharsetOf(TQBFile& Book);

// The page engine a book's ENGINE setting (or the reader's --engine option) names: "text" or
// "web", letter case and surrounding spaces ignored; None for an empty value, nothing for any
// other. Another reader ignores the key.
enum class TEngineSetting { None, Text, Web };
std::optional<TEngineSetting> ReadEngineSetting(const QByteArray& Text);

// The settings that name the sound entries the reader plays.
extern const char* const SoundSettings[6];

// Leading spaces, then an optional sign and decimal digits within 32 bits, or "$" and 1 to 8 hex
// digits taken as a 32-bit pattern; nothing may follow.
std::optional<int32_t> ReadSettingInteger(const QByteArray& Text);
// A colour in the platform's form: 0x00BBGGRR, or 0x800000nn for system colour nn.
std::optional<uint32_t> ReadSettingColour(const QByteArray& Text);
