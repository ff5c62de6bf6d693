// Name collation: a word sort in which hyphen and apostrophe count only to break ties,
// punctuation sorts before digits and digits before letters, letter case is ignored; bytes of
// 128 and above come after ASCII and fold by the book's code page.
#include "book/QBCompare.h"

#include "components/CodePage.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr bool IsPunctuation(uint8_t B) {
    return (B >= 0x21 && B <= 0x2F) || (B >= 0x3A && B <= 0x40) || (B >= 0x5B && B <= 0x60) ||
           (B >= 0x7B && B <= 0x7E);
}

// The lower-case byte of an upper-case letter of a one-byte code page, found by decoding the
// byte, folding the character and encoding it again; a byte that decodes to no single
// character, or whose lower case the code page lacks, stays as it is. Multi-byte code pages
// keep every byte: there a byte above 0x7F is part of a character, not a letter of its own.
void FoldHighBytes(int Charset, std::array<uint8_t, 256>& Folds) {
    const QByteArray CodePage = CodePageOfCharset(Charset);
    QStringDecoder Decoder(CodePage.constData());
    QStringEncoder Encoder(CodePage.constData());
    if (!Decoder.isValid() || !Encoder.isValid()) {
        if (Charset != 0) FoldHighBytes(0, Folds);
        return;
    }
    // The high half at once: where each byte is one character and each lower case one byte
    // back, both conversions map byte to byte, and a converter for each byte would cost a
    // tenth of the reader's start.
    QByteArray High(0x80, '\0');
    for (int B = 0x80; B < 0x100; ++B)
        High[B - 0x80] = char(B);
    QStringDecoder All(CodePage.constData());
    const QString Characters = All.decode(High);
    if (!All.hasError() && Characters.size() == 0x80) {
        QString Lowers;
        std::vector<int> Bytes;
        for (int B = 0x80; B < 0x100; ++B) {
            const QChar Character = Characters[B - 0x80];
            const QChar Lower = Character.toLower();
            if (Character == QChar::ReplacementCharacter || Character.isSurrogate() ||
                Lower == Character)
                continue;
            Lowers += Lower;
            Bytes.push_back(B);
        }
        QStringEncoder Back(CodePage.constData());
        const QByteArray Folded = Back.encode(Lowers);
        if (!Back.hasError() && Folded.size() == Lowers.size()) {
            for (size_t I = 0; I < Bytes.size(); ++I)
                if (uint8_t(Folded[qsizetype(I)]) >= 0x80)
                    Folds[size_t(Bytes[I])] = uint8_t(Folded[qsizetype(I)]);
            return;
        }
    }
    for (int B = 0x80; B < 0x100; ++B) {
        // A converter of its own for each byte: one that has met a byte the code page lacks
        // keeps reporting the error after a reset, and would leave the letters after it
        // unfolded.
        QStringDecoder One(CodePage.constData());
        const QString Character = One.decode(QByteArray(1, char(B)));
        if (One.hasError() || Character.size() != 1 || Character[0] == QChar::ReplacementCharacter)
            continue;
        const QString Lower = Character.toLower();
        if (Lower == Character) continue;
        QStringEncoder Back(CodePage.constData());
        const QByteArray Folded = Back.encode(Lower);
        if (!Back.hasError() && Folded.size() == 1 && uint8_t(Folded[0]) >= 0x80)
            Folds[size_t(B)] = uint8_t(Folded[0]);
    }
}

std::unique_ptr<TNameCollation> MakeCollation(int Charset) {
    auto C = std::make_unique<TNameCollation>();
    for (int B = 0; B < 256; ++B)
        C->Folds[size_t(B)] = uint8_t(B >= 'A' && B <= 'Z' ? B + 32 : B);
    FoldHighBytes(Charset, C->Folds);
    auto& W = C->Weights;
    uint16_t Next = 1;
    for (int B = 0; B < 0x20; ++B)
        W[size_t(B)] = Next++;
    W[0x7F] = Next++;
    W[' '] = Next++;
    for (int B = 0x21; B < 0x7F; ++B)
        if (IsPunctuation(static_cast<uint8_t>(B)) && B != '-' && B != '\'') W[size_t(B)] = Next++;
    for (int B = '0'; B <= '9'; ++B)
        W[size_t(B)] = Next++;
    for (int B = 'a'; B <= 'z'; ++B) {
        W[size_t(B)] = Next;
        W[size_t(B - 32)] = Next++;
    }
    for (int B = 0x80; B < 0x100; ++B)
        W[size_t(B)] = uint16_t(256 + C->Folds[size_t(B)]);
    W['-'] = 0;
    W['\''] = 0;
    return C;
}

} // namespace

const TNameCollation& NameCollation(int Charset) {
    // Every character-set number that names the same code page shares one collation.
    static std::array<std::unique_ptr<TNameCollation>, 256> Made;
    const int Key = CodePageOfCharset(Charset) == CodePageOfCharset(0) ? 0 : (Charset & 0xFF);
    std::unique_ptr<TNameCollation>& Slot = Made[size_t(Key)];
    if (!Slot) Slot = MakeCollation(Key);
    return *Slot;
}

uint8_t FoldNameByte(uint8_t Byte, const TNameCollation& Collation) {
    return Collation.Folds[Byte];
}

int CompareNames(const char* A, size_t ALength, const char* B, size_t BLength,
                 const TNameCollation& Collation) {
    const auto& Weights = Collation.Weights;
    const auto& Folds = Collation.Folds;
    const auto* PA = reinterpret_cast<const uint8_t*>(A);
    const auto* PB = reinterpret_cast<const uint8_t*>(B);
    // Both passes agree on a common prefix of identical bytes, so both may start after it.
    const size_t N = ALength < BLength ? ALength : BLength;
    size_t Common = 0;
    while (Common < N && PA[Common] == PB[Common])
        ++Common;
    size_t I = Common, J = Common;
    for (;;) {
        while (I < ALength && Weights[PA[I]] == 0)
            ++I;
        while (J < BLength && Weights[PB[J]] == 0)
            ++J;
        if (I == ALength || J == BLength) {
            if (I != ALength) return 1;
            if (J != BLength) return -1;
            break;
        }
        const int D = int(Weights[PA[I]]) - int(Weights[PB[J]]);
        if (D != 0) return D;
        ++I;
        ++J;
    }
    // Same weights: the folded bytes decide, so only a difference in letter case is equal.
    for (size_t K = Common; K < N; ++K) {
        const int D = int(Folds[PA[K]]) - int(Folds[PB[K]]);
        if (D != 0) return D;
    }
    return ALength < BLength ? -1 : (ALength > BLength ? 1 : 0);
}

int CompareNames(const QByteArray& A, const QByteArray& B, const TNameCollation& Collation) {
    return CompareNames(A.constData(), size_t(A.size()), B.constData(), size_t(B.size()),
                        Collation);
}

bool SameTextIgnoreCase(const char* A, size_t ALength, const char* B, size_t BLength,
                        const TNameCollation& Collation) {
    if (ALength != BLength) return false;
    const auto& Folds = Collation.Folds;
    const auto* PA = reinterpret_cast<const uint8_t*>(A);
    const auto* PB = reinterpret_cast<const uint8_t*>(B);
    for (size_t K = 0; K < ALength; ++K)
        if (Folds[PA[K]] != Folds[PB[K]]) return false;
    return true;
}

bool SameTextIgnoreCase(const QByteArray& A, const QByteArray& B, const TNameCollation& Collation) {
    return SameTextIgnoreCase(A.constData(), size_t(A.size()), B.constData(), size_t(B.size()),
                              Collation);
}

uint64_t HashFoldedName(const char* Name, size_t Length, const TNameCollation& Collation) {
    const auto& Folds = Collation.Folds;
    // FNV-1a over the folded bytes.
    uint64_t H = 0xcbf29ce484222325ull;
    const auto* P = reinterpret_cast<const uint8_t*>(Name);
    for (size_t K = 0; K < Length; ++K) {
        H ^= Folds[P[K]];
        H *= 0x100000001b3ull;
    }
    return H;
}

namespace {

// The groups of the keyword order's first comparison, as the key's byte before each character;
// 0 ends the first comparison's part of a key, below every character.
enum TKeywordGroup : uint8_t {
    SpaceGroup = 1,
    SymbolGroup = 2,
    DigitGroup = 3,
    LetterGroup = 4,
};

// In the accents' part of a key: a letter, and an accent on it.
constexpr char AccentLetter = 1;
constexpr char AccentMark = 2;

TKeywordGroup GroupOf(char32_t C) {
    switch (QChar::category(C)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return SpaceGroup;
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return SymbolGroup;
    case QChar::Number_DecimalDigit:
        return DigitGroup;
    default:
        return LetterGroup;
    }
}

// A code point in the bytes of UTF-8, whose byte order is the code points' order and in which no
// character's bytes begin another's. At most four bytes.
char* WriteOrdered(char* P, char32_t C) {
    if (C < 0x80) {
        *P++ = char(C);
    } else if (C < 0x800) {
        *P++ = char(0xC0 | (C >> 6));
        *P++ = char(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        *P++ = char(0xE0 | (C >> 12));
        *P++ = char(0x80 | ((C >> 6) & 0x3F));
        *P++ = char(0x80 | (C & 0x3F));
    } else {
        *P++ = char(0xF0 | (C >> 18));
        *P++ = char(0x80 | ((C >> 12) & 0x3F));
        *P++ = char(0x80 | ((C >> 6) & 0x3F));
        *P++ = char(0x80 | (C & 0x3F));
    }
    return P;
}

// A character's group and folded code point, as they go into a key. At most five bytes.
char* WriteCharacter(char* P, char32_t C) {
    const char32_t Folded = QChar::toCaseFolded(C);
    *P++ = char(GroupOf(Folded));
    return WriteOrdered(P, Folded);
}

// Below U+00C0 no character decomposes, and keywords are mostly such text: their bytes in a key
// are looked up.
constexpr char16_t FirstDecomposing = 0xC0;

struct TPlainBytes {
    uint8_t Size = 0;
    char Bytes[5] = {};
};

const std::array<TPlainBytes, FirstDecomposing>& PlainBytes() {
    static const std::array<TPlainBytes, FirstDecomposing> Table = [] {
        std::array<TPlainBytes, FirstDecomposing> T{};
        for (char32_t C = 0; C < FirstDecomposing; ++C)
            T[C].Size = uint8_t(WriteCharacter(T[C].Bytes, C) - T[C].Bytes);
        return T;
    }();
    return Table;
}

} // namespace

QByteArray KeywordSortKey(QStringView Keyword) {
    const bool Plain = std::all_of(Keyword.begin(), Keyword.end(),
                                   [](QChar C) { return C.unicode() < FirstDecomposing; });
    if (Plain) {
        const auto& Table = PlainBytes();
        QByteArray Key(Keyword.size() * qsizetype(sizeof(TPlainBytes::Bytes)), Qt::Uninitialized);
        char* P = Key.data();
        for (const QChar C : Keyword) {
            const TPlainBytes& B = Table[C.unicode()];
            std::memcpy(P, B.Bytes, sizeof B.Bytes);
            P += B.Size;
        }
        Key.truncate(P - Key.constData());
        return Key;
    }
    const QString Decomposed = Keyword.toString().normalized(QString::NormalizationForm_D);
    // Five bytes at most per character, and per accent with its mark; the key takes both parts.
    QByteArray Key(Decomposed.size() * 10 + 1, Qt::Uninitialized);
    QByteArray Accents(Decomposed.size() * 5, Qt::Uninitialized);
    char* P = Key.data();
    char* A = Accents.data();
    char* LastAccent = A; // the end of the accents' part that decides anything
    for (qsizetype I = 0; I < Decomposed.size(); ++I) {
        char32_t C = Decomposed[I].unicode();
        if (QChar::isHighSurrogate(C) && I + 1 < Decomposed.size() &&
            Decomposed[I + 1].isLowSurrogate())
            C = QChar::surrogateToUcs4(char16_t(C), Decomposed[++I].unicode());
        if (QChar::category(C) == QChar::Mark_NonSpacing) {
            *A++ = AccentMark;
            LastAccent = A = WriteOrdered(A, C);
            continue;
        }
        P = WriteCharacter(P, C);
        *A++ = AccentLetter;
    }
    // Letters without accents after the last accent decide nothing among texts whose first parts
    // are equal, since those have as many letters; with no accent at all the part is left out.
    if (LastAccent != Accents.constData()) {
        *P++ = '\0';
        const size_t Size = size_t(LastAccent - Accents.constData());
        std::memcpy(P, Accents.constData(), Size);
        P += Size;
    }
    Key.truncate(P - Key.constData());
    return Key;
}

int CompareKeywords(QStringView A, QStringView B) {
    return KeywordSortKey(A).compare(KeywordSortKey(B));
}
