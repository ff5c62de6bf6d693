// Converts window templates between the author's UTF-8 text form and the binary component
// stream, writing the same bytes the platform's form designer writes for the same form.
#include "tools/TextForm.h"

#include "book/QBTemplate.h"

#include "components/CodePage.h"
#include "components/Streams.h"

#include <QList>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Component prefix flags.
constexpr int ffInherited = 1;
// Set when an order such as [2] is given; the order then follows the prefix byte as an integer
// value.
constexpr int ffChildPos = 2;
// The flags are single bits joined in the low half of the prefix byte: an inline component with an
// order is 4 | 2, written as F6. Inherited and inline exclude each other, since the text form has
// one keyword per component.
constexpr int ffInline = 4;

// Nesting (components in components, lists in lists) beyond this is refused, so that a hostile
// input cannot exhaust the stack; real templates stay far below it.
constexpr int MaxDepth = 128;

// Written in front of each stream, looked for at the start of bare input, and its length used to
// step over it in both kinds of input.
const QByteArray Signature = QByteArrayLiteral(TemplateSignature);

// Thrown from any depth of the lexer, parser or reader and caught in the three public functions,
// which turn it into a TTextFormError. For text, Line and Column count from 1; for binary input
// Line is 0 and Column is the byte offset.
struct TFault {
    int Line;
    int Column;
    QString Message;
};

// Letters are limited to ASCII. The parser relies on this: identifiers turn to Latin-1 without
// loss, and their length in characters is their length in bytes.
bool IsIdentStart(char32_t C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}
bool IsIdentChar(char32_t C) {
    return IsIdentStart(C) || (C >= '0' && C <= '9');
}
bool IsDigit(char32_t C) {
    return C >= '0' && C <= '9';
}
bool IsHexDigit(char32_t C) {
    return IsDigit(C) || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}
// The caller must have checked IsHexDigit. Small letters are tested first because they lie above
// the capitals in ASCII; 'b' gives 11 and 'B' gives 11.
int HexValue(char32_t C) {
    if (IsDigit(C)) return int(C - '0');
    if (C >= 'a') return int(C - 'a' + 10);
    return int(C - 'A' + 10);
}

// An identifier as the stream stores it: dotted parts when Dotted, else one part.
bool IsValidIdent(const QByteArray& Name, bool Dotted) {
    if (Name.isEmpty()) return false;
    // True where a new part has to begin, at the start and after a dot. It makes "Font.Name" pass
    // and refuses ".Name" and "Font..Name" at the misplaced dot; "Font." is caught after the loop,
    // when a part is still awaited.
    bool PartStart = true;
    for (char Ch : Name) {
        const auto C = char32_t(quint8(Ch));
        if (PartStart) {
            if (!IsIdentStart(C)) return false;
            PartStart = false;
        } else if (C == '.' && Dotted) {
            PartStart = true;
        } else if (!IsIdentChar(C)) {
            return false;
        }
    }
    if (PartStart) return false;
    // Words of the text form's own syntax cannot be written back as names.
    for (const char* Word : {"end", "object", "inherited", "inline"})
        if (Name.compare(Word, Qt::CaseInsensitive) == 0) return false;
    return true;
}

// At least four digits, filled with zeros: 0xFC becomes U+00FC. Longer code points keep their five
// or six digits.
QString CodePoint(char32_t C) {
    return QStringLiteral("U+%1").arg(uint(C), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// A line above 0 means a fault in text and gives "t.dfm:2:13: message". Otherwise Column is a byte
// offset and the result is "t.bin: offset 11: message", or "input: offset 11: message" when no
// file name was given.
QString FormatTextFormError(const TTextFormError& Error) {
    const QString Where = Error.File.isEmpty() ? QString() : Error.File + QLatin1Char(':');
    if (Error.Line > 0)
        return QStringLiteral("%1%2:%3: %4")
            .arg(Where)
            .arg(Error.Line)
            .arg(Error.Column)
            .arg(Error.Message);
    return QStringLiteral("%1 offset %2: %3")
        .arg(Where.isEmpty() ? QStringLiteral("input:") : Where)
        .arg(Error.Column)
        .arg(Error.Message);
}

namespace {

// Keywords are no kind of their own: "object", "end", "item", "True" and "nil" come as Ident, and
// the parser decides by the place they stand in.
enum class TTokenKind { End, Ident, Integer, Float, String, Binary, Symbol };

// Which of the value fields is filled depends on Kind; the others keep their defaults. Line and
// Column are those of the token's first character, so that a fault found later can still point at
// its start. A default token is the end of the text.
struct TToken {
    TTokenKind Kind = TTokenKind::End;
    QString Text; // identifier, or the symbol character
    QString Str;  // value of a string token
    QByteArray Bytes;
    qint64 Int = 0;
    double Float = 0;
    int Line = 1;
    int Column = 1;
};

// Splits the text into tokens one at a time, on demand. It works on code points, so a character
// outside the basic plane counts as one column. A fault is thrown at once, so no damaged token
// reaches the parser.
class TTextLexer {
public:
    explicit TTextLexer(QList<char32_t> Text) : FText(std::move(Text)) {
        if (!FText.isEmpty() && FText.front() == 0xFEFF) Advance(); // a byte order mark
    }

    TToken Next() {
        SkipSpace();
        TToken Token;
        Token.Line = FLine;
        Token.Column = FColumn;
        // The kind is still End here. Calling again at the end of the text gives End again, so the
        // parser may look ahead without a check of its own.
        if (AtEnd()) return Token;
        const char32_t C = Peek();
        if (IsIdentStart(C)) {
            Token.Kind = TTokenKind::Ident;
            while (!AtEnd() && IsIdentChar(Peek()))
                Token.Text += QChar(char16_t(Advance()));
        } else if (IsDigit(C) || C == '$' || (C == '-' && (IsDigit(Peek(1)) || Peek(1) == '$'))) {
            // A minus belongs to a number when a digit or '$' follows it directly. A lone minus
            // matches none of the branches and ends as an unexpected character.
            LexNumber(Token);
        } else if (C == '\'' || C == '#') {
            LexString(Token);
        } else if (C == '{') {
            LexBinary(Token);
        } else if (QStringLiteral(":=[](),.<>+").contains(QChar(char16_t(C)))) {
            Token.Kind = TTokenKind::Symbol;
            Token.Text = QChar(char16_t(Advance()));
        } else {
            Fail(Token.Line, Token.Column,
                 QStringLiteral("unexpected character %1").arg(Describe(C)));
        }
        return Token;
    }

private:
    QList<char32_t> FText;
    qsizetype FPos = 0;
    int FLine = 1;
    int FColumn = 1;

    // The place is passed in because most faults are reported where the token began, while the
    // lexer already stands further on.
    [[noreturn]] static void Fail(int Line, int Column, const QString& Message) {
        throw TFault{Line, Column, Message};
    }

    // Printable ASCII is shown in quotes. A space, a control character or anything beyond ASCII is
    // named by its code point, as it might be invisible or misleading in a message.
    static QString Describe(char32_t C) {
        if (C >= 0x21 && C < 0x7F) return QStringLiteral("'%1'").arg(QChar(char16_t(C)));
        return CodePoint(C);
    }

    bool AtEnd() const { return FPos >= FText.size(); }
    // Gives 0 past the end. Since 0 is no digit, letter or quote, the loops that test for those
    // stop at the end of the text without asking AtEnd.
    char32_t Peek(qsizetype Ahead = 0) const {
        return FPos + Ahead < FText.size() ? FText[FPos + Ahead] : 0;
    }
    // The one place that moves the position, so line and column stay in step with it. The caller
    // must know that a character is left. A line ends at '\n'; a '\r' before it counts as a column
    // of the line it closes.
    char32_t Advance() {
        const char32_t C = FText[FPos++];
        if (C == '\n') {
            ++FLine;
            FColumn = 1;
        } else {
            ++FColumn;
        }
        return C;
    }

    void SkipSpace() {
        while (!AtEnd()) {
            const char32_t C = Peek();
            if (C != ' ' && C != '\t' && C != '\r' && C != '\n' && C != '\f') break;
            Advance();
        }
    }

    // Reads a hexadecimal or a decimal number, with its sign. What leaves here as an Integer fits
    // in 32 signed bits, which TStreamWriter::Integer depends on.
    void LexNumber(TToken& Token) {
        const bool Negative = Peek() == '-';
        if (Negative) Advance();
        if (Peek() == '$') {
            Advance();
            if (!IsHexDigit(Peek()))
                Fail(FLine, FColumn, QStringLiteral("a hexadecimal digit must follow '$'"));
            quint64 Value = 0;
            while (IsHexDigit(Peek())) {
                // The limit is tested after each digit, so Value is at most 0xFFFFFFFF before it
                // is multiplied and the 64-bit sum cannot overflow, however many digits follow.
                Value = Value * 16 + quint64(HexValue(Advance()));
                if (Value > 0xFFFFFFFFu)
                    Fail(Token.Line, Token.Column,
                         QStringLiteral("the hexadecimal number does not fit in 32 bits"));
            }
            // $80000000 and above are the 32-bit patterns of negative numbers, as in colours.
            qint64 Signed = Value > 0x7FFFFFFFu ? qint64(Value) - (qint64(1) << 32) : qint64(Value);
            // The sign is applied after the pattern has been turned into a signed number: -$10
            // gives -16. With -$80000000 the pattern is already -2147483648, its negation is one
            // above the largest 32-bit value, and the range test below refuses it.
            if (Negative) Signed = -Signed;
            if (Signed < std::numeric_limits<qint32>::min() ||
                Signed > std::numeric_limits<qint32>::max())
                Fail(Token.Line, Token.Column,
                     QStringLiteral("the number does not fit in a 32-bit integer"));
            Token.Kind = TTokenKind::Integer;
            Token.Int = Signed;
            return;
        }
        std::string Digits = Negative ? "-" : "";
        bool IsFloat = false;
        while (IsDigit(Peek()))
            Digits += char(Advance());
        // A dot belongs to the number when a digit follows; otherwise it is left for the next
        // token.
        if (Peek() == '.' && IsDigit(Peek(1))) {
            IsFloat = true;
            Digits += char(Advance());
            while (IsDigit(Peek()))
                Digits += char(Advance());
        }
        if ((Peek() == 'e' || Peek() == 'E') &&
            (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
            IsFloat = true;
            Digits += char(Advance());
            // The condition above has made sure that a sign with a digit after it, or a digit,
            // stands here. So what is not a digit is the sign.
            if (!IsDigit(Peek())) Digits += char(Advance());
            while (IsDigit(Peek()))
                Digits += char(Advance());
        }
        // Catches "12px" at the p, and "5e" too, whose e is no exponent without digits. Without
        // this test the letters would start a token of their own and give a less clear fault
        // later.
        if (IsIdentStart(Peek()))
            Fail(FLine, FColumn,
                 QStringLiteral("unexpected character %1 after a number").arg(Describe(Peek())));
        const char* First = Digits.data();
        const char* Last = Digits.data() + Digits.size();
        if (IsFloat) {
            double Value = 0;
            // from_chars does not depend on the locale, so the decimal point is a dot on every
            // system. A number too large for a double, such as 1e999, comes back with an error
            // code.
            const auto [End, Ec] = std::from_chars(First, Last, Value);
            if (Ec != std::errc() || End != Last || !std::isfinite(Value))
                Fail(Token.Line, Token.Column,
                     QStringLiteral("the number %1 is out of range")
                         .arg(QString::fromStdString(Digits)));
            Token.Kind = TTokenKind::Float;
            Token.Float = Value;
            return;
        }
        qint64 Value = 0;
        // A number beyond 64 bits fails in from_chars, and one that fits there but not in 32 bits,
        // such as 99999999999, fails in the range test. Both give the same message.
        const auto [End, Ec] = std::from_chars(First, Last, Value);
        if (Ec != std::errc() || End != Last || Value < std::numeric_limits<qint32>::min() ||
            Value > std::numeric_limits<qint32>::max())
            Fail(Token.Line, Token.Column,
                 QStringLiteral("the number %1 does not fit in a 32-bit integer")
                     .arg(QString::fromStdString(Digits)));
        Token.Kind = TTokenKind::Integer;
        Token.Int = Value;
    }

    // Quoted parts ('it''s') and character codes (#13, #$0D) joined without space.
    void LexString(TToken& Token) {
        Token.Kind = TTokenKind::String;
        // Parts that touch each other make one token: 'a'#13#10'b' is four characters. A space
        // ends the token; parts on separate lines are joined by the parser at '+'.
        while (Peek() == '\'' || Peek() == '#') {
            if (Advance() == '\'') {
                for (;;) {
                    // A string may not run over a line end. The fault points at the start of the
                    // token, where the missing quote is easier to find than at the break.
                    if (AtEnd() || Peek() == '\n' || Peek() == '\r')
                        Fail(Token.Line, Token.Column,
                             QStringLiteral("the string does not end on its line"));
                    const char32_t C = Advance();
                    if (C == '\'') {
                        // A quote followed by another stands for one quote in the text: the second
                        // is skipped and the first, still in C, is added below. A quote followed
                        // by anything else ends this part.
                        if (Peek() != '\'') break;
                        Advance();
                    }
                    Token.Str += QString::fromUcs4(&C, 1);
                }
                continue;
            }
            const int Line = FLine;
            // The '#' has been taken already, so its own column is one back.
            const int Column = FColumn - 1;
            quint64 Code = 0;
            bool Any = false;
            if (Peek() == '$') {
                Advance();
                while (IsHexDigit(Peek())) {
                    Code = Code * 16 + quint64(HexValue(Advance()));
                    Any = true;
                    // Stops as soon as the code is too large, which keeps a long row of digits
                    // from overflowing. The digits left over do not matter, since the test after
                    // the loop throws.
                    if (Code > 0x10FFFF) break;
                }
            } else {
                while (IsDigit(Peek())) {
                    Code = Code * 10 + quint64(Advance() - '0');
                    Any = true;
                    if (Code > 0x10FFFF) break;
                }
            }
            if (!Any) Fail(Line, Column, QStringLiteral("a character code must follow '#'"));
            // D800 to DFFF are halves of surrogate pairs and no characters by themselves, so
            // #55296 is refused. A character above FFFF is given by its full code.
            if (Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
                Fail(Line, Column, QStringLiteral("#%1 is not a character code").arg(Code));
            const auto C = char32_t(Code);
            Token.Str += QString::fromUcs4(&C, 1);
        }
    }

    void LexBinary(TToken& Token) {
        Token.Kind = TTokenKind::Binary;
        Advance();
        // The first digit of a byte while its second is awaited, or -1 between bytes. White space
        // does not reset it, so a byte may even be split over two lines.
        int High = -1;
        for (;;) {
            if (AtEnd())
                Fail(Token.Line, Token.Column, QStringLiteral("the binary value has no '}'"));
            // Kept before the character is taken, so that a bad one is reported at its own place
            // and not one column later.
            const int Line = FLine;
            const int Column = FColumn;
            const char32_t C = Advance();
            if (C == '}') break;
            if (C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f') continue;
            if (!IsHexDigit(C))
                Fail(Line, Column,
                     QStringLiteral("unexpected character %1 in a binary value").arg(Describe(C)));
            if (High < 0) {
                High = HexValue(C);
            } else {
                Token.Bytes += char(quint8(High * 16 + HexValue(C)));
                High = -1;
            }
        }
        // A digit is still waiting for its partner. The fault points at the opening brace, as any
        // digit in the value may be the one too many or too few.
        if (High >= 0)
            Fail(Token.Line, Token.Column,
                 QStringLiteral("the binary value has an odd number of hexadecimal digits"));
    }
};

// Appends the basic units of the component stream to Out. It checks nothing: the parser must have
// made sure that integers fit in 32 bits and short strings in 255 bytes.
class TStreamWriter {
public:
    QByteArray Out;

    void Byte(quint8 Value) { Out += char(Value); }
    // Low byte first, as for DWord. The casts to signed types keep the bit pattern.
    void Word(quint16 Value) { AppendLittleInt16(Out, qint16(Value)); }
    void DWord(quint32 Value) { AppendLittleInt32(Out, qint32(Value)); }
    // The smallest of the three integer types that holds the value.
    void Integer(qint64 Value) {
        // 127 becomes 02 7F, 128 becomes 03 80 00, and 32768 becomes 04 00 80 00 00. Taking a
        // larger type than needed would still carry the number but would no longer give the
        // designer's bytes.
        if (Value >= -128 && Value <= 127) {
            Byte(vaInt8);
            Byte(quint8(qint8(Value)));
        } else if (Value >= -32768 && Value <= 32767) {
            Byte(vaInt16);
            Word(quint16(qint16(Value)));
        } else {
            Byte(vaInt32);
            DWord(quint32(qint32(Value)));
        }
    }
    // The length goes into one byte, so more than 255 bytes would store a wrong length and shift
    // the meaning of all that follows. The callers check this first.
    void ShortString(const QByteArray& Bytes) {
        Byte(quint8(Bytes.size()));
        Out += Bytes;
    }
};

// Reads the form by recursive descent with one token of lookahead, FToken, and writes the stream
// as it goes. Nothing written is taken back: the order of the text must be the order of the
// stream, and on a fault the exception drops the unfinished output with the parser.
class TTextFormParser {
public:
    TTextFormParser(QList<char32_t> Text, int Charset)
        : FLexer(std::move(Text)), FCharset(Charset) {
        // Fills the lookahead, which the other methods expect to find ready. The first token may
        // already be faulty, so the constructor can throw a TFault and has to stand inside the
        // callers' try blocks.
        FToken = FLexer.Next();
    }

    // The stream; RootClass gets the root record's class name and where it stands.
    QByteArray Parse(TToken* RootClass) {
        FWriter.Out = Signature;
        if (!IsKeyword(FToken))
            Fail(FToken, QStringLiteral("the text must begin with 'object', 'inherited' or "
                                        "'inline'"));
        *RootClass = ParseComponent(0);
        // The form is one root component; a second one after it is refused.
        if (FToken.Kind != TTokenKind::End)
            Fail(FToken, QStringLiteral("unexpected text after the final 'end'"));
        return FWriter.Out;
    }

private:
    TTextLexer FLexer;
    int FCharset;
    TToken FToken;
    TStreamWriter FWriter;

    [[noreturn]] static void Fail(const TToken& At, const QString& Message) {
        throw TFault{At.Line, At.Column, Message};
    }

    // Hands out the current token and reads the next. The lexer may throw during this, so a fault
    // in the following token shows up while the present one is being taken.
    TToken Take() {
        TToken Taken = std::move(FToken);
        FToken = FLexer.Next();
        return Taken;
    }

    bool IsSymbol(char Symbol) const {
        return FToken.Kind == TTokenKind::Symbol && FToken.Text == QLatin1Char(Symbol);
    }
    // Compares without regard to letter case, so "END" closes a component and "false" is the same
    // as "False".
    static bool IsWord(const TToken& Token, const char* Word) {
        return Token.Kind == TTokenKind::Ident &&
               Token.Text.compare(QLatin1String(Word), Qt::CaseInsensitive) == 0;
    }
    static bool IsKeyword(const TToken& Token) {
        return IsWord(Token, "object") || IsWord(Token, "inherited") || IsWord(Token, "inline");
    }

    static QString Shown(const TToken& Token) {
        switch (Token.Kind) {
        case TTokenKind::End:
            return QStringLiteral("the end of the text");
        case TTokenKind::Ident:
        case TTokenKind::Symbol:
            return QStringLiteral("'%1'").arg(Token.Text);
        case TTokenKind::Integer:
        case TTokenKind::Float:
            return QStringLiteral("a number");
        case TTokenKind::String:
            return QStringLiteral("a string");
        case TTokenKind::Binary:
            return QStringLiteral("a binary value");
        }
        return {};
    }

    // Checks for the symbol and takes it; What is the wording of the message for a missing one.
    void Expect(char Symbol, const QString& What) {
        if (!IsSymbol(Symbol))
            Fail(FToken, QStringLiteral("expected %1, found %2").arg(What, Shown(FToken)));
        Take();
    }

    TToken ExpectIdent(const QString& What) {
        if (FToken.Kind != TTokenKind::Ident)
            Fail(FToken, QStringLiteral("expected %1, found %2").arg(What, Shown(FToken)));
        // Names are stored behind a single length byte. Identifiers are ASCII, so counting
        // characters here counts bytes.
        if (FToken.Text.size() > 255) Fail(FToken, QStringLiteral("the name is too long"));
        return Take();
    }

    // Name or Name.Name...: property paths and component references.
    QByteArray DottedIdent(const TToken& First, const QString& What) {
        QString Name = First.Text;
        while (IsSymbol('.')) {
            Take();
            Name += QLatin1Char('.') + ExpectIdent(What).Text;
        }
        // Each part has passed its own limit, but the joined name has one length byte too and must
        // be tested again.
        if (Name.size() > 255) Fail(First, QStringLiteral("the name is too long"));
        return Name.toLatin1();
    }

    // To be called with '[' as the current token; leaves the token after ']'.
    qint64 ParseOrder() {
        Take(); // '['
        if (FToken.Kind != TTokenKind::Integer)
            Fail(FToken, QStringLiteral("expected an integer order, found %1").arg(Shown(FToken)));
        const qint64 Order = Take().Int;
        Expect(']', QStringLiteral("']'"));
        return Order;
    }

    // The current token must be one of the three keywords. Writes the prefix if there is one, the
    // class, the name, the properties, a zero, the children and another zero. Depth is 0 for the
    // root and grows by one for each level of children.
    TToken ParseComponent(int Depth) {
        const TToken Keyword = Take();
        if (Depth > MaxDepth) Fail(Keyword, QStringLiteral("components are nested too deeply"));
        int Flags = IsWord(Keyword, "inherited") ? ffInherited
                    : IsWord(Keyword, "inline")  ? ffInline
                                                 : 0;
        const TToken First = ExpectIdent(QStringLiteral("a component name or class name"));
        QString Name;
        // Without a colon the one identifier is the class and the name stays empty: "object
        // TTimer" has the class TTimer and no name. With a colon the first identifier is the name.
        TToken ClassToken = First;
        if (IsSymbol(':')) {
            Take();
            Name = First.Text;
            ClassToken = ExpectIdent(QStringLiteral("a class name"));
        }
        const QString Class = ClassToken.Text;
        qint64 Position = 0;
        if (IsSymbol('[')) {
            Position = ParseOrder();
            Flags |= ffChildPos;
        }
        // A plain object has no prefix byte. "object B: TB [2]" is written as F2, then 02 02 for
        // the order, then the class. In the stream the class comes before the name, the other way
        // round than in the text.
        if (Flags != 0) FWriter.Byte(quint8(0xF0 | Flags));
        if (Flags & ffChildPos) FWriter.Integer(Position);
        FWriter.ShortString(Class.toLatin1());
        FWriter.ShortString(Name.toLatin1());

        // Tells whether the property list has been closed. The closing zero is written in front of
        // the first child and not repeated for the next ones.
        bool InChildren = false;
        for (;;) {
            if (IsWord(FToken, "end")) {
                Take();
                break;
            }
            // Keywords are identifiers too, so this test has to come before the one for
            // properties, or "object" would be read as a property name.
            if (IsKeyword(FToken)) {
                if (!InChildren) FWriter.Byte(vaNull);
                InChildren = true;
                ParseComponent(Depth + 1);
                continue;
            }
            if (FToken.Kind == TTokenKind::End)
                Fail(FToken, QStringLiteral("the text ends before the 'end' of %1")
                                 .arg(Name.isEmpty() ? Class : Name));
            if (FToken.Kind != TTokenKind::Ident)
                Fail(FToken, QStringLiteral("expected a property, a component or 'end', found %1")
                                 .arg(Shown(FToken)));
            // The zero that ends the property list is already in the stream, so a later property
            // would be read as a child component.
            if (InChildren)
                Fail(FToken, QStringLiteral("the property %1 comes after a child component; "
                                            "properties must come first")
                                 .arg(FToken.Text));
            ParseProperty(Depth);
        }
        // With no child the property list is still open and is closed here. The second zero then
        // closes the child list, so a component without properties and children ends in 00 00.
        if (!InChildren) FWriter.Byte(vaNull);
        FWriter.Byte(vaNull);
        // The token and not just the name, so that a fault about the root's class name can give
        // its place.
        return ClassToken;
    }

    // Writes the name, then the value; the '=' leaves no trace in the stream. Components and
    // collection items share this method.
    void ParseProperty(int Depth) {
        const TToken First = Take();
        FWriter.ShortString(DottedIdent(First, QStringLiteral("a property name")));
        Expect('=', QStringLiteral("'='"));
        ParseValue(Depth + 1);
    }

    void ParseValue(int Depth) {
        // Depth goes on counting from the component the value stands in, so components, lists and
        // collections share one limit. The test comes before anything is taken, and the fault
        // points at the value that goes too deep.
        if (Depth > MaxDepth) Fail(FToken, QStringLiteral("values are nested too deeply"));
        switch (FToken.Kind) {
        case TTokenKind::Integer:
            FWriter.Integer(Take().Int);
            return;
        case TTokenKind::Float:
            FWriter.Byte(vaExtended);
            FWriter.Out += DoubleToExtended(Take().Float);
            return;
        case TTokenKind::String:
            WriteText();
            return;
        case TTokenKind::Binary: {
            const TToken Token = Take();
            FWriter.Byte(vaBinary);
            // Four bytes of length, even for an empty value: {} becomes 0A 00 00 00 00.
            FWriter.DWord(quint32(Token.Bytes.size()));
            FWriter.Out += Token.Bytes;
            return;
        }
        case TTokenKind::Ident: {
            // These words cannot be values. Leaving the switch brings "Left =" followed by "end"
            // to the message at the bottom, instead of writing "end" as an identifier.
            if (IsWord(FToken, "end") || IsKeyword(FToken)) break;
            const TToken Token = Take();
            // The three words have type codes of their own with no data behind them. Any other
            // word is stored by name and may have dots, as in OtherWindow.PageMenu.
            if (IsWord(Token, "true")) {
                FWriter.Byte(vaTrue);
            } else if (IsWord(Token, "false")) {
                FWriter.Byte(vaFalse);
            } else if (IsWord(Token, "nil")) {
                FWriter.Byte(vaNil);
            } else {
                FWriter.Byte(vaIdent);
                FWriter.ShortString(DottedIdent(Token, QStringLiteral("a name")));
            }
            return;
        }
        case TTokenKind::Symbol:
            if (IsSymbol('[')) return ParseSet();
            if (IsSymbol('(')) return ParseList(Depth);
            if (IsSymbol('<')) return ParseCollection(Depth);
            break;
        case TTokenKind::End:
            break;
        }
        Fail(FToken, QStringLiteral("expected a value, found %1").arg(Shown(FToken)));
    }

    // The parts are joined before they are encoded, so 'ab' + 'cd' gives one string of four bytes,
    // the same as 'abcd'. The type is chosen by the length of the whole.
    void WriteText() {
        const TToken First = Take();
        QString Text = First.Str;
        while (IsSymbol('+')) {
            Take();
            if (FToken.Kind != TTokenKind::String)
                Fail(FToken,
                     QStringLiteral("expected a string after '+', found %1").arg(Shown(FToken)));
            Text += Take().Str;
        }
        const std::optional<QByteArray> Bytes = EncodeBookText(Text, FCharset);
        // First is the opening part. A character missing from a later part is reported there too,
        // and the message names the character.
        if (!Bytes) Fail(First, MissingCharacter(Text));
        // The encoded bytes count, not the characters: 128 Japanese letters of two bytes each are
        // 256 bytes and need the long type.
        if (Bytes->size() <= 255) {
            FWriter.Byte(vaString);
            FWriter.ShortString(*Bytes);
        } else {
            FWriter.Byte(vaLString);
            FWriter.DWord(quint32(Bytes->size()));
            FWriter.Out += *Bytes;
        }
    }

    // Called after the whole text has failed to encode. It tries the characters one by one to name
    // the first that fails; if each can be written alone, the general message at the end is used.
    // Working on code points keeps surrogate pairs together.
    QString MissingCharacter(const QString& Text) const {
        const QString Page = QString::fromLatin1(CodePageOfCharset(FCharset));
        for (const char32_t C : Text.toUcs4()) {
            const QString One = QString::fromUcs4(&C, 1);
            if (!EncodeBookText(One, FCharset))
                return QStringLiteral("the character %1 (%2) is not in the code page %3 of "
                                      "character set %4")
                    .arg(One, CodePoint(C), Page)
                    .arg(FCharset);
        }
        return QStringLiteral("the text cannot be written in the code page %1 of character set %2")
            .arg(Page)
            .arg(FCharset);
    }

    // The names follow each other as short strings, and a zero, which reads as an empty name, ends
    // them: [] is 0B 00. After a comma another name must come, so a comma before the ']' is
    // refused.
    void ParseSet() {
        Take(); // '['
        FWriter.Byte(vaSet);
        if (!IsSymbol(']')) {
            for (;;) {
                FWriter.ShortString(ExpectIdent(QStringLiteral("a set element")).Text.toLatin1());
                if (IsSymbol(']')) break;
                Expect(',', QStringLiteral("',' or ']'"));
            }
        }
        Take(); // ']'
        FWriter.Byte(vaNull);
    }

    // The elements stand side by side without commas, each with its own type: (1155 27) becomes
    // 01, 03 83 04, 02 1B, 00. Lists may hold lists.
    void ParseList(int Depth) {
        const TToken Open = Take();
        FWriter.Byte(vaList);
        while (!IsSymbol(')')) {
            // ParseValue would fail here as well, but at the end of the text; this way the fault
            // points at the '(' left open.
            if (FToken.Kind == TTokenKind::End) Fail(Open, QStringLiteral("the list has no ')'"));
            ParseValue(Depth + 1);
        }
        Take();
        FWriter.Byte(vaNull);
    }

    // Each item is an optional order, a list marker, its properties and a zero; one more zero ends
    // the collection. "<>" is therefore 0E 00, and an item without properties is 01 00.
    void ParseCollection(int Depth) {
        const TToken Open = Take();
        FWriter.Byte(vaCollection);
        while (!IsSymbol('>')) {
            if (FToken.Kind == TTokenKind::End)
                Fail(Open, QStringLiteral("the collection has no '>'"));
            if (!IsWord(FToken, "item"))
                Fail(FToken, QStringLiteral("expected 'item' or '>', found %1").arg(Shown(FToken)));
            Take();
            // An item's order has no prefix byte: "item [3]" is written as 02 03 before the
            // marker. A reader tells the two apart by the type code.
            if (IsSymbol('[')) FWriter.Integer(ParseOrder());
            FWriter.Byte(vaList);
            while (!IsWord(FToken, "end")) {
                // Also ends the loop at the end of the text, where "end" would not come any more.
                if (FToken.Kind != TTokenKind::Ident)
                    Fail(FToken, QStringLiteral("expected a property or 'end', found %1")
                                     .arg(Shown(FToken)));
                ParseProperty(Depth);
            }
            Take();
            FWriter.Byte(vaNull);
        }
        Take();
        FWriter.Byte(vaNull);
    }
};

// Valid UTF-8, as code points; a fault names the first line that is not.
QList<char32_t> DecodeUtf8(const QByteArray& Utf8Text) {
    int Line = 1;
    qsizetype Start = 0;
    // The test lets Start reach the size, so an empty text and a last line without a line break go
    // through the loop as well. Cutting at '\n' is sound because that byte does not occur inside a
    // longer UTF-8 sequence.
    while (Start <= Utf8Text.size()) {
        qsizetype End = Utf8Text.indexOf('\n', Start);
        if (End < 0) End = Utf8Text.size();
        // Stateless makes a sequence cut off at the end of the line an error; otherwise the
        // decoder would hold it back and wait for more. A new decoder for each line starts without
        // an earlier fault.
        QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString Decoded = Decoder.decode(QByteArrayView(Utf8Text).sliced(Start, End - Start));
        if (Decoder.hasError())
            throw TFault{Line, 1, QStringLiteral("the line is not valid UTF-8")};
        Start = End + 1;
        ++Line;
    }
    // Decodes the text again as a whole, now known to be valid, and gives code points, so that the
    // lexer has no surrogate pairs to deal with.
    const QList<uint> Codes = QString::fromUtf8(Utf8Text).toUcs4();
    return QList<char32_t>(Codes.begin(), Codes.end());
}

// The way back: walks the component stream recursively and appends the text form to FOut. Start is
// the offset after the signature, while faults name offsets in the whole input. The order of the
// calls follows the layout the parser writes, so a change to one side needs the same change in the
// other.
class TBinaryReader {
public:
    TBinaryReader(const QByteArray& Bytes, qsizetype Start, int Charset)
        : FIn(Bytes, Start), FCharset(Charset) {}

    QString Convert() {
        ReadComponent(0, 0);
        // Anything after the root's closing zero has no place in the text form and is refused, not
        // dropped.
        if (!FIn.AtEnd()) Fail(QStringLiteral("unexpected bytes after the root component"));
        return FOut;
    }

private:
    TByteReader FIn;
    int FCharset;
    QString FOut;

    // A fault names the offset where the reader stands.
    [[noreturn]] void Fail(const QString& Message) const {
        throw TFault{0, int(FIn.Position()), Message};
    }
    // For values that were read in full but turn out wrong: the position goes back to where they
    // began, and the fault names that offset.
    [[noreturn]] void FailAt(qsizetype At, const QString& Message) {
        FIn.Seek(At);
        Fail(Message);
    }
    // A value that does not fit leaves the position at its start.
    template <class T> T Take(bool (TByteReader::*Read)(T&)) {
        T Value{};
        if (!(FIn.*Read)(Value)) Fail(QStringLiteral("the stream ends early"));
        return Value;
    }
    quint8 Byte() { return Take(&TByteReader::ReadUInt8); }
    // Looks without moving on. The zero that ends a list and the first byte of the next entry
    // share one place, so the loops must see it before they choose who reads it.
    quint8 PeekByte() {
        quint8 Value = 0;
        if (!FIn.PeekUInt8(Value)) Fail(QStringLiteral("the stream ends early"));
        return Value;
    }
    // Steps over the byte PeekByte has just seen.
    void SkipByte() { FIn.Skip(1); }
    quint32 DWord() { return Take(&TByteReader::ReadUInt32); }
    QByteArray Bytes(qsizetype Count) {
        QByteArray Out;
        if (!FIn.ReadBytes(Count, Out)) Fail(QStringLiteral("the stream ends early"));
        return Out;
    }
    QByteArray ShortString() { return Bytes(Byte()); }

    QByteArray Identifier(bool Dotted, bool MayBeEmpty, const char* What) {
        // Taken before the length byte, so a bad name is reported at its length and not at its
        // end. MayBeEmpty serves the component name, which may be missing.
        const qsizetype At = FIn.Position();
        QByteArray Name = ShortString();
        if ((MayBeEmpty && Name.isEmpty()) || IsValidIdent(Name, Dotted)) return Name;
        FailAt(At, QStringLiteral("%1 is not a valid identifier").arg(QLatin1String(What)));
    }

    // Type is the code just read.
    qint64 Integer(quint8 Type) {
        switch (Type) {
        case vaInt8:
            return Take(&TByteReader::ReadInt8);
        case vaInt16:
            return Take(&TByteReader::ReadInt16);
        case vaInt32:
            return Take(&TByteReader::ReadInt32);
        default:
            // The type byte has been read, so it stands one back.
            FailAt(FIn.Position() - 1, QStringLiteral("expected an integer value"));
        }
    }

    static QString Indent(int Level) { return QString(qsizetype(Level) * 2, QLatin1Char(' ')); }

    // Writes the header line, the properties and children one level deeper, then "end" at its own
    // level. Level is the indentation and Depth guards the recursion.
    void ReadComponent(int Level, int Depth) {
        if (Depth > MaxDepth) Fail(QStringLiteral("components are nested too deeply"));
        int Flags = 0;
        qint64 Position = 0;
        // A byte with its four high bits set is taken as the prefix. Any other is the length of
        // the class name and must stay unread for Identifier, hence the peek.
        if ((PeekByte() & 0xF0) == 0xF0) {
            Flags = Byte() & 0x0F;
            // F8 has a bit that none of the flags covers, and F5 asks for inherited and inline
            // together. The text form has no way to write either, so both are refused rather than
            // lost.
            if ((Flags & ~(ffInherited | ffChildPos | ffInline)) ||
                ((Flags & ffInherited) && (Flags & ffInline)))
                FailAt(FIn.Position() - 1,
                       QStringLiteral("the component prefix has flags the text form cannot show"));
            if (Flags & ffChildPos) Position = Integer(Byte());
        }
        const QByteArray Class = Identifier(false, false, "the class name");
        const QByteArray Name = Identifier(false, true, "the component name");
        QString Line = Indent(Level);
        Line += (Flags & ffInherited) ? QStringLiteral("inherited ")
                : (Flags & ffInline)  ? QStringLiteral("inline ")
                                      : QStringLiteral("object ");
        if (!Name.isEmpty()) Line += QString::fromLatin1(Name) + QStringLiteral(": ");
        Line += QString::fromLatin1(Class);
        if (Flags & ffChildPos) Line += QStringLiteral(" [%1]").arg(Position);
        FOut += Line + QLatin1Char('\n');
        ReadProperties(Level + 1, Depth);
        // What follows the properties is a row of child components up to a zero.
        while (PeekByte() != vaNull)
            ReadComponent(Level + 1, Depth + 1);
        SkipByte();
        FOut += Indent(Level) + QStringLiteral("end\n");
    }

    // Reads up to and including the zero that ends the list. It serves components and collection
    // items alike.
    void ReadProperties(int Level, int Depth) {
        while (PeekByte() != vaNull) {
            const QByteArray Name = Identifier(true, false, "the property name");
            FOut += Indent(Level) + QString::fromLatin1(Name) + QStringLiteral(" = ");
            ReadValue(Level, Depth + 1);
            FOut += QLatin1Char('\n');
        }
        SkipByte();
    }

    // Writes the value after "Name = "; values that take several lines continue at Level + 1.
    void ReadValue(int Level, int Depth) {
        if (Depth > MaxDepth) Fail(QStringLiteral("values are nested too deeply"));
        // The offset of the type byte, kept so that a value found wrong after it was read is
        // reported at its start.
        const qsizetype At = FIn.Position();
        const quint8 Type = Byte();
        switch (Type) {
        case vaInt8:
        case vaInt16:
        case vaInt32:
            FOut += QString::number(Integer(Type));
            return;
        case vaExtended: {
            const char* Extended = nullptr;
            if (!FIn.ReadView(10, Extended)) Fail(QStringLiteral("the stream ends early"));
            const double Value = ExtendedToDouble(Extended);
            // Infinity and not-a-number have no text form the lexer could read back.
            if (!std::isfinite(Value))
                FailAt(At, QStringLiteral("the float value is not a finite number"));
            FOut += FloatText(Value);
            return;
        }
        case vaString:
            FOut += QuotedText(ShortString(), At);
            return;
        case vaLString:
            // The long type differs by its four-byte length; the text is handled as in the short
            // one. Writing the text back as a form chooses the type anew by length.
            FOut += QuotedText(Bytes(DWord()), At);
            return;
        case vaIdent:
            FOut += QString::fromLatin1(Identifier(true, false, "the identifier"));
            return;
        case vaFalse:
            FOut += QStringLiteral("False");
            return;
        case vaTrue:
            FOut += QStringLiteral("True");
            return;
        case vaNil:
            FOut += QStringLiteral("nil");
            return;
        case vaBinary:
            WriteBinary(Bytes(DWord()), Level);
            return;
        case vaSet: {
            QStringList Elements;
            // An element has at least one letter, so a zero length byte can be nothing but the end
            // of the set.
            while (PeekByte() != 0)
                Elements += QString::fromLatin1(Identifier(false, false, "the set element"));
            SkipByte();
            FOut += QLatin1Char('[') + Elements.join(QStringLiteral(", ")) + QLatin1Char(']');
            return;
        }
        case vaList:
            FOut += QLatin1Char('(');
            while (PeekByte() != vaNull) {
                // Each element starts a new line, while the ')' follows the last one directly. An
                // empty list stays "()" on the line of its property.
                FOut += QLatin1Char('\n') + Indent(Level + 1);
                ReadValue(Level + 1, Depth + 1);
            }
            SkipByte();
            FOut += QLatin1Char(')');
            return;
        case vaCollection:
            FOut += QLatin1Char('<');
            while (PeekByte() != vaNull) {
                FOut += QLatin1Char('\n') + Indent(Level + 1) + QStringLiteral("item");
                // A byte other than the list marker must begin the item's order. If it is no
                // integer type, Integer reports it at its own offset.
                if (PeekByte() != vaList) FOut += QStringLiteral(" [%1]").arg(Integer(Byte()));
                if (Byte() != vaList)
                    FailAt(FIn.Position() - 1,
                           QStringLiteral("a collection item must begin with a list marker"));
                FOut += QLatin1Char('\n');
                // Two levels in: the item is one deeper than the property that holds the
                // collection, and its own properties are one deeper again.
                ReadProperties(Level + 2, Depth + 1);
                FOut += Indent(Level + 1) + QStringLiteral("end");
            }
            SkipByte();
            FOut += QLatin1Char('>');
            return;
        default:
            FailAt(At, QStringLiteral("unknown value type %1").arg(Type));
        }
    }

    // to_chars gives the shortest text that reads back as the same double and uses a dot in any
    // locale. 1.5 stays "1.5", while 2 comes as "2" and becomes "2.0". The longest such text is
    // far shorter than the buffer.
    static QString FloatText(double Value) {
        char Buffer[64];
        const auto [End, Ec] = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
        QString Text = QString::fromLatin1(Buffer, End - Buffer);
        // A float must read back as a float, not as an integer.
        if (!Text.contains(QLatin1Char('.')) && !Text.contains(QLatin1Char('e')))
            Text += QStringLiteral(".0");
        return Text;
    }

    QString QuotedText(const QByteArray& Bytes, qsizetype At) {
        const QString Text = DecodeBookText(Bytes, FCharset);
        // Encoding the decoded text again must give the same bytes. A lone 0x82 in a double-byte
        // code page does not, and would otherwise change on the next conversion without notice.
        const std::optional<QByteArray> Back = EncodeBookText(Text, FCharset);
        if (!Back || *Back != Bytes)
            FailAt(At,
                   QStringLiteral("the text is not valid in the code page %1 of character set %2")
                       .arg(QString::fromLatin1(CodePageOfCharset(FCharset)))
                       .arg(FCharset));
        // The loop below writes nothing for an empty text, and the property would be left without
        // a value.
        if (Text.isEmpty()) return QStringLiteral("''");
        QString Out;
        bool Quoted = false;
        for (const char32_t C : Text.toUcs4()) {
            // Control characters leave the quotes and are written as codes; the quotes open again
            // at the next plain character. The bytes a, CR, LF, b come out as 'a'#13#10'b'. A line
            // break inside quotes would be refused by the lexer.
            if (C < 0x20 || (C >= 0x7F && C < 0xA0)) {
                if (Quoted) Out += QLatin1Char('\'');
                Quoted = false;
                Out += QStringLiteral("#%1").arg(uint(C));
                continue;
            }
            if (!Quoted) Out += QLatin1Char('\'');
            Quoted = true;
            // Doubles a quote inside the text, as the lexer expects: it's becomes 'it''s'.
            if (C == '\'') Out += QLatin1Char('\'');
            Out += QString::fromUcs4(&C, 1);
        }
        if (Quoted) Out += QLatin1Char('\'');
        return Out;
    }

    void WriteBinary(const QByteArray& Data, int Level) {
        constexpr int BytesPerLine = 32;
        FOut += QLatin1Char('{');
        // 32 bytes make a line of 64 digits, and the last line may be shorter. Three bytes at
        // level 1 give a line break, four spaces, 0A0BFF and the brace directly after. Empty data
        // gives {}.
        for (qsizetype I = 0; I < Data.size(); I += BytesPerLine) {
            FOut += QLatin1Char('\n') + Indent(Level + 1);
            FOut += QString::fromLatin1(Data.mid(I, BytesPerLine).toHex().toUpper());
        }
        FOut += QLatin1Char('}');
    }
};

// A null Error is allowed, for callers who need no details. On success this is not called, so
// Error keeps what it held before.
void SetError(TTextFormError* Error, const QString& File, const TFault& Fault) {
    if (!Error) return;
    Error->File = File;
    Error->Line = Fault.Line;
    Error->Column = Fault.Column;
    Error->Message = Fault.Message;
}

} // namespace

std::optional<QByteArray> TextFormToBinary(const QByteArray& Utf8Text, int Charset,
                                           TTextFormError* Error, const QString& File) {
    try {
        // The decoding and the parser's constructor can both throw, so they stand inside the try
        // block together with Parse. A TFault does not leave this function; other exceptions do.
        TTextFormParser Parser(DecodeUtf8(Utf8Text), Charset);
        TToken RootClass;
        return Parser.Parse(&RootClass);
    } catch (const TFault& Fault) {
        SetError(Error, File, Fault);
        return std::nullopt;
    }
}

std::optional<QByteArray> TextFormToResource(const QByteArray& Utf8Text, int Charset,
                                             TTextFormError* Error, const QString& File) {
    try {
        TTextFormParser Parser(DecodeUtf8(Utf8Text), Charset);
        TToken RootClass;
        const QByteArray Stream = Parser.Parse(&RootClass);
        // The class name becomes the name of the resource, which has a length limit. It is tested
        // after parsing, so a fault in the form itself is reported first; the place is that of the
        // root's class name.
        if (RootClass.Text.size() > MaxTemplateResourceName)
            throw TFault{RootClass.Line, RootClass.Column,
                         QStringLiteral("the root class name is longer than %1 characters, too "
                                        "long for the resource name")
                             .arg(MaxTemplateResourceName)};
        // The resource is named in capitals, while the class name inside the stream keeps its own
        // letters: TGuideWindow is found as TGUIDEWINDOW.
        return TemplateResource(RootClass.Text.toUpper().toLatin1(), Stream);
    } catch (const TFault& Fault) {
        SetError(Error, File, Fault);
        return std::nullopt;
    }
}

std::optional<QByteArray> ResourceToTextForm(const QByteArray& Bytes, int Charset,
                                             TTextFormError* Error, const QString& File) {
    try {
        // A bare component stream is taken too: that is what other tools write.
        int64_t Start = 0;
        // FF begins a resource header, and a bare stream begins with T, so the first byte tells
        // them apart. The size is tested first; empty input falls to the signature test and is
        // refused there.
        if (!Bytes.isEmpty() && uint8_t(Bytes[0]) == 0xFF) {
            const TTemplateHeader Header = ReadTemplateHeader(Bytes);
            if (!Header.Ok()) throw TFault{0, int(Header.Offset), Header.Reason};
            // ComponentsAt lies after the signature. Going back by its length makes Start the
            // place of the signature for both kinds of input, and the reader below steps over it
            // in the same way: a bare stream is read from offset 4.
            Start = Header.ComponentsAt - Signature.size();
        } else if (!Bytes.startsWith(Signature)) {
            throw TFault{0, 0, QStringLiteral("the component stream does not begin with TPF0")};
        }
        TBinaryReader Reader(Bytes, Start + Signature.size(), Charset);
        return Reader.Convert().toUtf8();
    } catch (const TFault& Fault) {
        SetError(Error, File, Fault);
        return std::nullopt;
    }
}
