// Name collation: a word sort in which hyphen and apostrophe count only to break ties,
// punctuation sorts before digits and digits before letters, letter case is ignored; bytes of
// 128 and above come after ASCII and fold by the book's code page.
#include "book/QBCompare.h"

#include "components/CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>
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
    for (int B = 0x80; B < 0x100; ++B) {
        Decoder.resetState();
        const QString Character = Decoder.decode(QByteArray(1, char(B)));
        if (Decoder.hasError() || Character.size() != 1 ||
            Character[0] == QChar::ReplacementCharacter)
            continue;
        const QString Lower = Character.toLower();
        if (Lower == Character) continue;
        Encoder.resetState();
        const QByteArray Back = Encoder.encode(Lower);
        if (!Encoder.hasError() && Back.size() == 1 && uint8_t(Back[0]) >= 0x80)
            Folds[size_t(B)] = uint8_t(Back[0]);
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
