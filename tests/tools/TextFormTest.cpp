// Tests of the window-template converter: both directions, the designer's choice of value
// types, code pages, errors with their places, and a cross-check against a second converter.
#include "tools/TextForm.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QByteArray ReadFile(const QString& Path) {
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
    return File.readAll();
}

QString GuideForm() {
    return QStringLiteral(QBV_SOURCE_DIR "/samples/guide/window.dfm");
}

// For texts that must convert. A failure is reported with its place, and the empty result lets the
// test go on to its own comparisons.
QByteArray Binary(const QByteArray& Text, int Charset = 0) {
    TTextFormError Error;
    const std::optional<QByteArray> Out = TextFormToBinary(Text, Charset, &Error);
    EXPECT_TRUE(Out) << FormatTextFormError(Error).toStdString();
    return Out.value_or(QByteArray());
}

QByteArray Text(const QByteArray& Bytes, int Charset = 0) {
    TTextFormError Error;
    const std::optional<QByteArray> Out = ResourceToTextForm(Bytes, Charset, &Error);
    EXPECT_TRUE(Out) << FormatTextFormError(Error).toStdString();
    return Out.value_or(QByteArray());
}

// For texts that must be refused: a conversion that succeeds fails the test. The name "t.dfm" is
// what the error carries back in File.
TTextFormError TextError(const QByteArray& Text, int Charset = 0) {
    TTextFormError Error;
    EXPECT_FALSE(TextFormToBinary(Text, Charset, &Error, QStringLiteral("t.dfm")));
    return Error;
}

// Bytes of a literal that may hold zero bytes.
template <qsizetype N> QByteArray B(const char (&Literal)[N]) {
    // N counts the closing zero, which is dropped. Building the array from a plain pointer would
    // stop at the first zero inside.
    return QByteArray(Literal, N - 1);
}

// The stream of "object A: TA" with the one property P holding the given value bytes, which
// begin at offset 11.
QByteArray StreamWithValue(const QByteArray& Value) {
    // The signature, 02 "TA", 01 "A" and 01 "P" make 4 + 3 + 2 + 2 = 11 bytes, the offset that the
    // damage tests rely on. The two zeros at the end close the property list and the list of
    // children. The literal is split before "A" because A is a hex digit and would join the
    // escape.
    return B("TPF0\x02TA\x01"
             "A\x01P") +
           Value + QByteArray(2, '\0');
}

QByteArray FormWithValue(const QByteArray& Value) {
    return "object A: TA\n  P = " + Value + "\nend\n";
}

// Empty when equal, else where the two byte strings part, with a little of each around it.
std::string Diff(const QByteArray& Actual, const QByteArray& Expected) {
    if (Actual == Expected) return {};
    qsizetype At = 0;
    // When one string is the beginning of the other, At ends at the length of the shorter one.
    while (At < Actual.size() && At < Expected.size() && Actual[At] == Expected[At])
        ++At;
    // The extract begins up to eight bytes before the difference and holds 24 bytes of each; qMax
    // keeps its start from going below zero.
    const qsizetype From = qMax<qsizetype>(0, At - 8);
    return QStringLiteral("sizes %1 and %2, first difference at %3: ...%4 against ...%5")
        .arg(Actual.size())
        .arg(Expected.size())
        .arg(At)
        .arg(QString::fromLatin1(Actual.mid(From, 24).toHex(' ')),
             QString::fromLatin1(Expected.mid(From, 24).toHex(' ')))
        .toStdString();
}

TEST(TextForm, GuideWindowSurvivesTheRoundTrip) {
    const QByteArray Form = ReadFile(GuideForm());
    TTextFormError Error;
    const std::optional<QByteArray> Resource = TextFormToResource(Form, 0, &Error, GuideForm());
    ASSERT_TRUE(Resource) << FormatTextFormError(Error).toStdString();

    // The writer's text is the author's text: same order, same layout.
    const QByteArray Back = Text(*Resource);
    EXPECT_EQ(Back.toStdString(), Form.toStdString());
    TTextFormError Again;
    // A second pass from the writer's text must give the same resource. A failed conversion
    // becomes an empty array and shows up as a difference.
    EXPECT_EQ(Diff(TextFormToResource(Back, 0, &Again).value_or(""), *Resource), "");
}

TEST(TextForm, GuideWindowHoldsTheControlsTheShellBinds) {
    const QByteArray Stream = Binary(ReadFile(GuideForm()));
    // Each name is searched with its length byte in front, so a longer name that merely ends the
    // same way does not match. 0x0e is the 14 letters of "TQBPagecontrol"; Needle + 1 prints the
    // name without that byte.
    for (const char* Needle : {"\x0eTQBPagecontrol", "\x0cTFrameViewer", "\x0aTStatusBar",
                               "\x0aTPopupMenu", "\x09TSplitter", "\x08TQBPanel"})
        EXPECT_TRUE(Stream.contains(Needle)) << Needle + 1;
    for (const char* Button :
         {"GOBACK", "GONEXT", "GODEFAULT", "PRINT", "INCFONT", "DECFONT", "ABOUT"}) {
        // In the stream the component's name follows directly after its class name, each with its
        // length: 0x0c and "TSpeedButton", then for example 6 and "GOBACK".
        const QByteArray Record = QByteArray("\x0cTSpeedButton") + char(qstrlen(Button)) + Button;
        EXPECT_TRUE(Stream.contains(Record)) << Button;
        // The property name is followed by type byte 6 for a short string, the length and the
        // text. The hint in the template is the button's own name.
        const QByteArray Hint = QByteArray("\x04Hint\x06") + char(qstrlen(Button)) + Button;
        EXPECT_TRUE(Stream.contains(Hint)) << Button;
    }
    // Each glyph is a binary value holding a size-prefixed BMP file.
    qsizetype At = 0;
    int Glyphs = 0;
    // Length 10 and the property name, then the type byte 0x0a of a binary value.
    const QByteArray Name = B("\x0aGlyph.Data\x0a");
    while ((At = Stream.indexOf(Name, At)) >= 0) {
        At += Name.size();
        // Two little-endian lengths of four bytes each: the value's own, then the size prefix
        // inside the value.
        const QByteArray Length = Stream.mid(At, 8);
        // Three of the four length bytes are read, which is enough below 16 MiB. The casts to
        // quint8 keep bytes above 127 from turning negative.
        const quint32 Payload =
            quint8(Length[0]) | quint8(Length[1]) << 8 | quint8(Length[2]) << 16;
        const quint32 Bmp = quint8(Length[4]) | quint8(Length[5]) << 8 | quint8(Length[6]) << 16;
        // The value's length includes the four bytes of the prefix, while the prefix counts the
        // BMP file alone.
        EXPECT_EQ(Payload, Bmp + 4);
        EXPECT_EQ(Stream.mid(At + 8, 2), QByteArray("BM"));
        ++Glyphs;
    }
    EXPECT_EQ(Glyphs, 7);
}

struct TValueCase {
    const char* Text;
    QByteArray Bytes;
    const char* Canonical; // the writer's text when it differs from Text
};

// Takes int because a byte above 127 in a braced list of char would be a narrowing error where
// char is signed.
QByteArray Bytes(std::initializer_list<int> Values) {
    QByteArray Out;
    for (int Value : Values)
        Out += char(quint8(Value));
    return Out;
}

// The first byte is the value's type. Whole numbers take the smallest of three sizes: type 2 has
// one byte, 3 has two, 4 has four, low byte first. So 127 gives 02 7F and 128 gives 03 80 00.
// Types 8 and 9 are False and True without data, 13 is nil, and lists and sets end with a zero.
TEST(TextForm, ValuesTakeTheTypeTheDesignerWrites) {
    // A hex number is a 32-bit pattern read as signed: $FFFFFFFF is -1 and so fits one byte. A
    // number with a point stays a ten-byte float even when it is whole. For 1.5 the last two
    // bytes, FF 3F, are the exponent 0x3FFF, and C0 is the top of the mantissa. "item [3]" stores
    // its index as an ordinary integer, 02 03, before the item's list marker 01.
    const TValueCase Cases[] = {
        {"0", Bytes({2, 0}), nullptr},
        {"127", Bytes({2, 0x7F}), nullptr},
        {"-128", Bytes({2, 0x80}), nullptr},
        {"128", Bytes({3, 0x80, 0}), nullptr},
        {"-129", Bytes({3, 0x7F, 0xFF}), nullptr},
        {"32767", Bytes({3, 0xFF, 0x7F}), nullptr},
        {"-32768", Bytes({3, 0x00, 0x80}), nullptr},
        {"32768", Bytes({4, 0x00, 0x80, 0, 0}), nullptr},
        {"-32769", Bytes({4, 0xFF, 0x7F, 0xFF, 0xFF}), nullptr},
        {"2147483647", Bytes({4, 0xFF, 0xFF, 0xFF, 0x7F}), nullptr},
        {"-2147483648", Bytes({4, 0, 0, 0, 0x80}), nullptr},
        {"$7F", Bytes({2, 0x7F}), "127"},
        {"$FF0000", Bytes({4, 0, 0, 0xFF, 0}), "16711680"},
        {"$FFFFFFFF", Bytes({2, 0xFF}), "-1"},
        {"$8000000F", Bytes({4, 0x0F, 0, 0, 0x80}), "-2147483633"},
        {"-$10", Bytes({2, 0xF0}), "-16"},
        {"1.5", Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}), nullptr},
        {"2.000000000000000000", Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0x40}), "2.0"},
        {"-3.0", Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0xC0}), nullptr},
        {"1.5e3", Bytes({5, 0, 0, 0, 0, 0, 0, 0x80, 0xBB, 0x09, 0x40}), "1500.0"},
        {"''", Bytes({6, 0}), nullptr},
        {"'MS Sans Serif'", QByteArray("\x06\x0dMS Sans Serif"), nullptr},
        {"'it''s'", QByteArray("\x06\x04it's"), nullptr},
        {"'a'#13#10'b'",
         QByteArray("\x06\x04"
                    "a\r\nb"),
         nullptr},
        {"#9", QByteArray("\x06\x01\t"), nullptr},
        {"#$41'B'",
         QByteArray("\x06\x02"
                    "AB"),
         "'AB'"},
        {"'ab' +\n    'cd'",
         QByteArray("\x06\x04"
                    "abcd"),
         "'abcd'"},
        {"clBtnFace",
         QByteArray("\x07\x09"
                    "clBtnFace"),
         nullptr},
        {"OtherWindow.PageMenu", QByteArray("\x07\x14OtherWindow.PageMenu"), nullptr},
        {"True", Bytes({9}), nullptr},
        {"false", Bytes({8}), "False"},
        {"nil", Bytes({13}), nullptr},
        {"[]", Bytes({11, 0}), nullptr},
        {"[fsBold, fsItalic]",
         B("\x0b\x06"
           "fsBold\x08"
           "fsItalic\x00"),
         nullptr},
        {"()", Bytes({1, 0}), nullptr},
        {"(\n    1155\n    27)", Bytes({1, 3, 0x83, 4, 2, 27, 0}), nullptr},
        {"(\n    'a'\n    (\n      nil))", Bytes({1, 6, 1, 'a', 1, 13, 0, 0}), nullptr},
        {"{}", Bytes({10, 0, 0, 0, 0}), nullptr},
        {"{\n    0A0b\n    FF}", Bytes({10, 3, 0, 0, 0, 0x0A, 0x0B, 0xFF}), "{\n    0A0BFF}"},
        {"<>", Bytes({14, 0}), nullptr},
        {"<\n    item\n      Width = 50\n    end\n    item\n    end>",
         B("\x0e\x01\x05Width\x02\x32\x00\x01\x00\x00"), nullptr},
        {"<\n    item [3]\n      Text = 'x'\n    end>",
         B("\x0e\x02\x03\x01\x04Text\x06\x01x\x00\x00"), nullptr},
    };
    for (const TValueCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        const QByteArray Stream = Binary(FormWithValue(Case.Text));
        EXPECT_EQ(Diff(Stream, StreamWithValue(Case.Bytes)), "");
        // The way back need not repeat the source: "$7F" returns as 127, "#$41'B'" as 'AB', and a
        // string joined with + as one piece. Such spellings leave no trace in the stream.
        const QByteArray Canonical = Case.Canonical ? Case.Canonical : Case.Text;
        EXPECT_EQ(Text(Stream).toStdString(), FormWithValue(Canonical).toStdString());
    }
}

TEST(TextForm, StringsAreShortUpTo255BytesAndLongAbove) {
    // 255 and 256 stand on the two sides of the limit; 70000 is 0x11170 and needs a third length
    // byte.
    for (const int Length : {255, 256, 70000}) {
        SCOPED_TRACE(Length);
        const QByteArray Value(Length, 'x');
        const QByteArray Stream = Binary(FormWithValue("'" + Value + "'"));
        QByteArray Expected;
        if (Length <= 255) {
            Expected = QByteArray(1, '\x06') + char(Length) + Value;
        } else {
            Expected = QByteArray(1, '\x0c');
            for (int I = 0; I < 4; ++I)
                Expected += char(quint8(Length >> (8 * I)));
            Expected += Value;
        }
        EXPECT_EQ(Stream, StreamWithValue(Expected));
        EXPECT_EQ(Binary(Text(Stream)), Stream);
    }
    // The limit counts bytes in the code page, not characters: 128 Japanese characters are
    // 256 bytes in Shift-JIS.
    const QByteArray Kana = QString(128, QChar(0x3042)).toUtf8();
    const QByteArray Stream = Binary(FormWithValue("'" + Kana + "'"), 128);
    // The value begins at offset 11 with type 12, then 256 with the low byte first. In UTF-8 the
    // same text has 384 bytes, so this also shows that the length stored is the coded one.
    EXPECT_EQ(Stream.mid(11, 5), B("\x0c\x00\x01\x00\x00"));
    EXPECT_EQ(Text(Stream, 128), FormWithValue("'" + Kana + "'"));
}

TEST(TextForm, TextsAreWrittenInTheBooksCodePage) {
    struct TCase {
        int Charset;
        const char* Utf8;
        QByteArray Bytes;
    };
    const TCase Cases[] = {
        {0, "Caf\u00e9 \u20ac", QByteArray("Caf\xe9 \x80")},
        {204, "\u041f\u0440\u0438\u0432\u0435\u0442", QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2")},
        {161, "\u03b1\u03b2", QByteArray("\xe1\xe2")},
        {238, "\u0141\u00f3d\u017a",
         QByteArray("\xa3\xf3"
                    "d\x9f")},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Charset);
        const QByteArray Form = FormWithValue(QByteArray("'") + Case.Utf8 + "'");
        const QByteArray Stream = Binary(Form, Case.Charset);
        // The length byte counts coded bytes: the six Cyrillic letters take twelve bytes in the
        // UTF-8 form and six in the stream.
        EXPECT_EQ(Diff(Stream, StreamWithValue(QByteArray(1, '\x06') + char(Case.Bytes.size()) +
                                               Case.Bytes)),
                  "");
        EXPECT_EQ(Text(Stream, Case.Charset).toStdString(), Form.toStdString());
    }
    // #nn codes name Unicode characters, so #233 is the same e-acute as the literal one.
    EXPECT_EQ(Binary(FormWithValue("'Caf'#233")), Binary(FormWithValue("'Caf\u00e9'")));
}

TEST(TextForm, CharacterMissingFromTheCodePageIsAnErrorOnItsLine) {
    const QByteArray Form = "object A: TA\n  Caption = 'ok'\n  Hint = 'Gr\u00fc\u00df' +\n"
                            "    ' \u041c\u0438\u0440'\nend\n";
    const TTextFormError Error = TextError(Form, 0);
    EXPECT_EQ(Error.File, QStringLiteral("t.dfm"));
    EXPECT_EQ(Error.Line, 3);
    EXPECT_EQ(Error.Column, 10);
    EXPECT_TRUE(Error.Message.contains(QStringLiteral("U+041C"))) << Error.Message.toStdString();
    EXPECT_TRUE(Error.Message.contains(QStringLiteral("windows-1252")));
    // A Cyrillic book has the Cyrillic letters but not the German ones.
    const TTextFormError Cyrillic = TextError(Form, 204);
    EXPECT_TRUE(Cyrillic.Message.contains(QStringLiteral("U+00FC")))
        << Cyrillic.Message.toStdString();
}

TEST(TextForm, ErrorsNameLineAndColumn) {
    struct TCase {
        const char* Text;
        int Line;
        int Column;
        const char* Message;
    };
    // 55296 is 0xD800, a surrogate and no character by itself. Bytes that are not UTF-8 are
    // reported at column 1 of their line. For "{0A0}" the place is the brace, for "0G" the letter
    // G itself.
    const TCase Cases[] = {
        {"", 1, 1, "must begin with 'object'"},
        {"thing A: TA\nend\n", 1, 1, "must begin with 'object'"},
        {"object A: TA\n  Left 5\nend\n", 2, 8, "expected '='"},
        {"object A: TA\n  Left =\nend\n", 3, 1, "expected a value"},
        {"object A: TA\n  Caption = 'open\nend\n", 2, 13, "does not end on its line"},
        {"object A: TA\n  Left = 5 ?\nend\n", 2, 12, "unexpected character '?'"},
        {"object A: TA\n  Left = 99999999999\nend\n", 2, 10, "32-bit"},
        {"object A: TA\n  Left = $100000000\nend\n", 2, 10, "32 bits"},
        {"object A: TA\n  Left = -$80000000\nend\n", 2, 10, "32-bit"},
        {"object A: TA\n  Left = 12px\nend\n", 2, 12, "after a number"},
        {"object A: TA\n  Scale = 1e999\nend\n", 2, 11, "out of range"},
        {"object A: TA\n  Data = {0A0}\nend\n", 2, 10, "odd number"},
        {"object A: TA\n  Data = {0A\n  0G}\nend\n", 3, 4, "in a binary value"},
        {"object A: TA\n  Data = {0A\n", 2, 10, "no '}'"},
        {"object A: TA\n  Style = [a b]\nend\n", 2, 14, "',' or ']'"},
        {"object A: TA\n  Items = ('a'\n", 2, 11, "no ')'"},
        {"object A: TA\n  Items = ('a'\nend\n", 3, 1, "found 'end'"},
        {"object A: TA\n  Panels = <thing>\nend\n", 2, 13, "expected 'item'"},
        {"object A: TA\n  Caption = 'a' + 5\nend\n", 2, 19, "after '+'"},
        {"object A: TA\n  Caption = #55296\nend\n", 2, 13, "not a character code"},
        {"object A: TA\n  object B: TB\n  end\n  Left = 1\nend\n", 4, 3, "properties must come"},
        {"object A: TA\n  object B: TB\n  end\n", 4, 1, "before the 'end' of A"},
        {"object A: TA\nend\nobject B: TB\nend\n", 3, 1, "after the final 'end'"},
        {"object A: [1]\nend\n", 1, 11, "class name"},
        {"object A: TA [x]\nend\n", 1, 15, "integer order"},
        {"object A: TA\n  Font. = 1\nend\n", 2, 9, "property name"},
        {"object A: TA\n  Caption = 'ok'\n  Hint = '\xff'\nend\n", 3, 1, "not valid UTF-8"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        const TTextFormError Error = TextError(Case.Text);
        EXPECT_EQ(Error.Line, Case.Line);
        EXPECT_EQ(Error.Column, Case.Column);
        EXPECT_TRUE(Error.Message.contains(QLatin1String(Case.Message)))
            << Error.Message.toStdString();
    }
}

// A converter that calls itself for each level could run out of stack at 100000 levels, so both
// directions need a limit of their own.
TEST(TextForm, DeepNestingIsRefusedNotOverflowed) {
    // The lists are never closed either, so the depth has to be noticed while reading on, before
    // the missing ")" can be.
    const QByteArray Text = "object A: TA\n  P = " + QByteArray(100000, '(') + "\nend\n";
    EXPECT_TRUE(TextError(Text).Message.contains(QLatin1String("nested too deeply")));
    QByteArray Stream = StreamWithValue(QByteArray(100000, '\x01'));
    TTextFormError Error;
    EXPECT_FALSE(ResourceToTextForm(Stream, 0, &Error));
    EXPECT_TRUE(Error.Message.contains(QLatin1String("nested too deeply")));
}

TEST(TextForm, ComponentHeadersKeepTheirFlagsAndOrder) {
    const QByteArray Form = "inherited Main: TMain\n"
                            "  object Button1: TButton [2]\n"
                            "  end\n"
                            "  inline Frame1: TFrame1 [-200]\n"
                            "  end\n"
                            "  object TTimer\n"
                            "  end\n"
                            "end\n";
    const QByteArray Stream = Binary(Form);
    // Where a component has flags, a byte of 0xF0 plus the flags stands before its class name: 1
    // for inherited, 2 for a given position, 4 for inline. So "inline" with "[-200]" gives 0xF6,
    // then the position as an integer value, 03 38 FF, in two bytes because -200 is below -128.
    // TTimer has neither flags nor a name, so its name has length zero. The last zero closes the
    // children of Main.
    const QByteArray Expected = B("TPF0\xf1\x05TMain\x04Main\x00") +
                                B("\xf2\x02\x02\x07TButton\x07"
                                  "Button1\x00\x00") +
                                B("\xf6\x03\x38\xff\x07TFrame1\x06"
                                  "Frame1\x00\x00") +
                                B("\x06TTimer\x00\x00\x00") + B("\x00");
    EXPECT_EQ(Diff(Stream, Expected), "");
    EXPECT_EQ(Text(Stream).toStdString(), Form.toStdString());
}

TEST(TextForm, ResourceHeaderCarriesTheRootClassName) {
    const QByteArray Form = "object GuideWindow: TGuideWindow\n  Left = 1\nend\n";
    TTextFormError Error;
    const QByteArray Resource = TextFormToResource(Form, 0, &Error).value_or("");
    const QByteArray Stream = Binary(Form);
    QByteArray Header = B("\xff\x0a\x00TGUIDEWINDOW\x00\x30\x10");
    // One byte holds the size because this stream is 38 bytes long; with the three zeros it makes
    // the four-byte size, low byte first. A form whose stream reaches 256 bytes would need the
    // other bytes as well.
    Header += char(Stream.size());
    Header += QByteArray(3, '\0');
    EXPECT_EQ(Diff(Resource, Header + Stream), "");
    // Both the resource and the bare stream read back.
    EXPECT_EQ(Text(Resource), Form);
    EXPECT_EQ(Text(Stream), Form);

    // A name the reader would not find is refused here rather than failing in the reader.
    const QByteArray LongClass = "T" + QByteArray(76, 'x');
    const QByteArray LongForm = "object A: " + LongClass + "\nend\n";
    EXPECT_FALSE(TextFormToResource(LongForm, 0, &Error));
    EXPECT_EQ(Error.Line, 1);
    EXPECT_EQ(Error.Column, 11);
    EXPECT_TRUE(Error.Message.contains(QLatin1String("76")));
    EXPECT_TRUE(TextFormToResource("object A: " + LongClass.left(76) + "\nend\n", 0, &Error));
}

TEST(TextForm, DamagedBinaryIsAnErrorNeverACrash) {
    TTextFormError Error;
    // The loop below cuts the stream at each length from 0 to one byte short of the whole, and the
    // test stops at the first cut that is accepted.
    const QByteArray Stream = Binary(ReadFile(GuideForm()));
    // Every truncation of a real template fails cleanly.
    for (qsizetype Length = 0; Length < Stream.size(); ++Length)
        ASSERT_FALSE(ResourceToTextForm(Stream.left(Length), 0, &Error)) << Length;

    struct TCase {
        QByteArray Bytes;
        // Position of the fault in bytes from the start of the input. A binary has no lines, so
        // the error carries it in Column and leaves Line at 0.
        int Offset;
        const char* Message;
    };
    // An unknown type is reported at its type byte, offset 11, a bad identifier one byte later at
    // its length. "1a" begins with a digit and "End" is a keyword of the text form. Exponent
    // 0x7FFF makes the float infinite. 0xF8 sets a flag beyond the 1, 2 and 4 in use. In the last
    // case the index 5 is followed by 06 where the marker 01 is due.
    const TCase Cases[] = {
        {B("TPF1\x02TA\x00\x00\x00"), 0, "TPF0"},
        {B("\xff\x0e\x00"
           "A\x00\x30\x10\x00\x00\x00\x00TPF0"),
         1, "type"},
        // The header is judged as the reader judges it: a name without its end runs to the end.
        {B("\xff\x0a\x00"
           "ABC"),
         6, "ends early"},
        {StreamWithValue(Bytes({15, 0, 0, 0, 0})), 11, "unknown value type 15"},
        {StreamWithValue(Bytes({0})), 11, "unknown value type 0"},
        {StreamWithValue(Bytes({7, 2, '1', 'a'})), 12, "not a valid identifier"},
        {StreamWithValue(Bytes({7, 3, 'E', 'n', 'd'})), 12, "not a valid identifier"},
        {StreamWithValue(Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F})), 11, "finite"},
        {B("TPF0\xf8\x02TA\x00\x00\x00"), 4, "flags"},
        {B("TPF0\x02TA\x00\x00\x00\x00"), 10, "after the root"},
        // A number that does not fit is reported where it begins.
        {B("TPF0\x02TA\x01"
           "A\x01P\x03\x01"),
         12, "ends early"},
        {B("TPF0\x02TA\x01"
           "A\x01P\x0e\x02\x05\x06\x00\x00"),
         14, "list marker"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Bytes.toHex(' ').toStdString());
        EXPECT_FALSE(ResourceToTextForm(Case.Bytes, 0, &Error));
        EXPECT_EQ(Error.Line, 0);
        EXPECT_EQ(Error.Column, Case.Offset);
        EXPECT_TRUE(Error.Message.contains(QLatin1String(Case.Message)))
            << Error.Message.toStdString();
    }
    // A lone lead byte of a double-byte code page cannot be shown as text.
    EXPECT_FALSE(ResourceToTextForm(StreamWithValue(Bytes({6, 1, 0x82})), 128, &Error));
    // 0x82 opens a two-byte character in Shift-JIS and nothing follows it within the string. The
    // fault is placed at the value's type byte.
    EXPECT_EQ(Error.Column, 11);
    EXPECT_TRUE(Error.Message.contains(QLatin1String("not valid in the code page")));
}

TEST(TextForm, Form2binReportsTheFailingPlace) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Bad = Dir.filePath(QStringLiteral("bad.dfm"));
    const QString Out = Dir.filePath(QStringLiteral("out.bin"));
    QFile File(Bad);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    // The sharp s is in the default code page and the Cyrillic letter after it is not, so that
    // letter is the fault. Column 13, checked below, is the quote where the value begins.
    File.write("object A: TA\n  Caption = 'Stra\xc3\x9f"
               "e \xd0\x96'\nend\n");
    File.close();

    const TProcessRun Run =
        RunProcess(QStringLiteral(FORM2BIN_PATH), {Bad, QStringLiteral("-o"), Out}, 30000);
    ASSERT_FALSE(Run.TimedOut);
    EXPECT_EQ(Run.Exit, 1);
    EXPECT_TRUE(
        QString::fromLocal8Bit(Run.Err).contains(Bad + QStringLiteral(":2:13: the character")));
    EXPECT_FALSE(QFile::exists(Out));

    // The Cyrillic book's code page has the letter.
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("object A: TA\n  Caption = '\xd0\x96'\nend\n");
    File.close();
    const TProcessRun Cyrillic = RunProcess(
        QStringLiteral(FORM2BIN_PATH),
        {Bad, QStringLiteral("-o"), Out, QStringLiteral("--charset"), QStringLiteral("204")},
        30000);
    ASSERT_FALSE(Cyrillic.TimedOut);
    EXPECT_EQ(Cyrillic.Exit, 0) << Cyrillic.Err.toStdString();
    // The end of the stream: the property name with its length 7, a short string of one byte, 0xC6
    // for the letter in the Cyrillic code page, and two zeros that close properties and children.
    EXPECT_TRUE(ReadFile(Out).endsWith(B("\x07"
                                         "Caption\x06\x01\xc6\x00\x00")));
}

TEST(TextForm, QbcConvertsTemplatesBothWays) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Form = Dir.filePath(QStringLiteral("window.dfm"));
    const QString Bin = Dir.filePath(QStringLiteral("window.bin"));
    const QString Back = Dir.filePath(QStringLiteral("back.dfm"));
    const QByteArray Text =
        "object W: TW\n  Caption = '\xd0\x9a\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0'\nend\n";
    QFile File(Form);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Text);
    File.close();
    const auto Qbc = [](const QStringList& Arguments) {
        const TProcessRun Run = RunProcess(QStringLiteral(QBC_PATH), Arguments, 30000);
        EXPECT_FALSE(Run.TimedOut);
        return std::pair(Run.Exit, QString::fromLocal8Bit(Run.Err));
    };
    const QString Cyrillic = QStringLiteral("204");
    EXPECT_EQ(Qbc({"form2bin", Form, "-o", Bin, "--charset", Cyrillic}).first, 0);
    EXPECT_EQ(Diff(ReadFile(Bin), TextFormToResource(Text, 204, nullptr).value_or("")), "");
    EXPECT_EQ(Qbc({"bin2form", Bin, "--charset", Cyrillic, "-o", Back}).first, 0);
    EXPECT_EQ(ReadFile(Back), Text);

    // The book's default code page lacks the letters: the fault names the place, and the
    // output is not touched.
    const auto [Exit, Message] = Qbc({"form2bin", Form, "-o", Bin});
    // Exit code 1 tells of a fault in the input, while the charset 256 below, an argument out of
    // range, gives 2.
    EXPECT_EQ(Exit, 1);
    EXPECT_TRUE(Message.contains(Form + QStringLiteral(":2:13:"))) << Message.toStdString();
    EXPECT_EQ(Qbc({"bin2form", Bin, "-o", Back, "--charset", "256"}).first, 2);
    EXPECT_EQ(ReadFile(Back), Text);

    // "-" reads the form from standard input: a pipe through both conversions gives it back.
    const TProcessRun Piped = RunProcess(
        QStringLiteral("/bin/sh"),
        {"-c",
         "\"$0\" form2bin - -o - --charset 204 < \"$1\" | \"$0\" bin2form - -o - --charset 204",
         QStringLiteral(QBC_PATH), Form},
        30000);
    // The paths come as $0 and $1, so they need no quoting inside the script. The exit code of a
    // pipe is that of its last command, here bin2form; a fault of form2bin shows in the output
    // compared next.
    EXPECT_EQ(Piped.Exit, 0) << Piped.Err.toStdString();
    EXPECT_EQ(Piped.Out, Text);
    // A fault in what came from standard input names it so.
    const TProcessRun Bad = RunProcess(
        QStringLiteral("/bin/sh"),
        {"-c", "echo 'object W: TW' | \"$0\" form2bin - -o -", QStringLiteral(QBC_PATH)}, 30000);
    // The form sent in has no "end", which is the fault to be reported.
    EXPECT_EQ(Bad.Exit, 1);
    EXPECT_TRUE(Bad.Err.startsWith("qbc: standard input:")) << Bad.Err.toStdString();
}

// A second, independent converter: the Free Pascal runtime's own text-to-binary conversion.
// It writes characters above 127 differently, so only plain ASCII forms are compared.
class TTextFormCrossCheck : public testing::Test {
protected:
    // Runs once for the whole class, so the converter is compiled a single time. Each early
    // return, like a failed compilation, leaves FConverter empty, and SetUp then skips the tests
    // instead of failing them.
    static void SetUpTestSuite() {
        const QString Fpc = QStandardPaths::findExecutable(QStringLiteral("fpc"));
        if (Fpc.isEmpty()) return;
        FDir = new QTemporaryDir();
        const QString Source = FDir->filePath(QStringLiteral("convert.pas"));
        QFile File(Source);
        if (!File.open(QIODevice::WriteOnly)) return;
        File.write("program convert;\n{$mode objfpc}\nuses Classes;\n"
                   "var Input, Output: TFileStream;\nbegin\n"
                   "  Input := TFileStream.Create(ParamStr(1), fmOpenRead);\n"
                   "  Output := TFileStream.Create(ParamStr(2), fmCreate);\n"
                   "  ObjectTextToBinary(Input, Output);\n"
                   "  Output.Free;\n  Input.Free;\nend.\n");
        File.close();
        // The compiler runs in the temporary folder, and -FE puts its output there as well, so
        // these files go when the folder is removed.
        TProcessSetup InTheFolder;
        InTheFolder.WorkingDirectory = FDir->path();
        const TProcessRun Compile =
            RunProcess(Fpc, {QStringLiteral("-FE") + FDir->path(), Source}, 120000, InTheFolder);
        if (Compile.Exit == 0) FConverter = FDir->filePath(QStringLiteral("convert"));
    }
    static void TearDownTestSuite() {
        delete FDir;
        FDir = nullptr;
    }

    void SetUp() override {
        if (FConverter.isEmpty()) GTEST_SKIP() << "no Free Pascal compiler here";
    }

    static QByteArray Reference(const QByteArray& Form) {
        const QString In = FDir->filePath(QStringLiteral("in.txt"));
        const QString Out = FDir->filePath(QStringLiteral("out.bin"));
        QFile File(In);
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Form);
        File.close();
        // A file left by an earlier call would otherwise be read as this call's result if the
        // converter wrote none.
        QFile::remove(Out);
        const TProcessRun Run = RunProcess(FConverter, {In, Out}, 30000);
        EXPECT_FALSE(Run.TimedOut);
        EXPECT_EQ(Run.Exit, 0) << (Run.Out + Run.Err).toStdString();
        return ReadFile(Out);
    }

    // Static because Google Test makes a new fixture object for each test, while the folder and
    // the compiled converter are shared by them.
    static inline QTemporaryDir* FDir = nullptr;
    static inline QString FConverter;
};

TEST_F(TTextFormCrossCheck, GuideWindowMatchesByteForByte) {
    const QByteArray Form = ReadFile(GuideForm());
    EXPECT_EQ(Diff(Binary(Form), Reference(Form)), "");
}

TEST_F(TTextFormCrossCheck, ValueKindsMatchByteForByte) {
    // Whole numbers and strings lie on both sides of the size limits: 127 and 128, 32767 and
    // 32768, 255 and 256 characters. The two converters must therefore choose the same type at
    // each step.
    const QByteArray Form = "object Main: TMain\n"
                            "  Small = 127\n  Border8 = -128\n  Medium = 128\n  MediumLow = -129\n"
                            "  Border16 = 32767\n  Large = 32768\n  Low = -32769\n"
                            "  Max = 2147483647\n  Min = -2147483648\n  Hex = $7F\n"
                            "  Colour = $00FF00\n"
                            "  Half = 1.5\n  Margin = 2.000000000000000000\n  Eighths = 0.375\n"
                            "  Negative = -1234.5\n  Huge = 1.25e20\n"
                            "  Empty = ''\n  Quote = 'it''s'\n  Codes = 'a'#13#10'b'#9\n"
                            "  Joined = 'first ' +\n    'second'\n"
                            "  Short = '" +
                            QByteArray(255, 'x') + "'\n  Long = '" + QByteArray(256, 'y') +
                            "'\n  Longer = '" + QByteArray(70000, 'z') +
                            "'\n"
                            "  Ident = clBtnFace\n  Ref = Other.Menu\n  Yes = True\n  No = False\n"
                            "  Nothing = nil\n  NoSet = []\n  Set = [fsBold, fsItalic]\n"
                            "  List = ()\n  Items.Strings = (\n    'a'\n    'b')\n"
                            "  Nested = (1 (2 'c') nil)\n"
                            "  Blob = {}\n  Data = {\n    00FF10\n    2030}\n"
                            "  NoPanels = <>\n"
                            "  Panels = <\n    item\n      Width = 50\n    end\n"
                            "    item\n      Text = 'x'\n      Bevel = pbNone\n    end>\n"
                            "  object Child: TChild [3]\n    Tag = 1\n"
                            "    object Grand: TGrand\n    end\n  end\n"
                            "  object TNoName\n  end\n"
                            "  inherited Old: TOld\n  end\n"
                            "end\n";
    // One comparison covers the whole form. The extract that Diff gives around the first
    // difference helps to find the property, since names stand in the stream before their values.
    EXPECT_EQ(Diff(Binary(Form), Reference(Form)), "");
}

} // namespace
