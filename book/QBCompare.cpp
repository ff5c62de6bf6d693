// Name collation: a word sort in which hyphen and apostrophe count only to break ties,
// punctuation sorts before digits and digits before letters, letter case is ignored.
#include "book/QBCompare.h"

#include <array>

namespace {

constexpr uint8_t FoldByte(uint8_t B) {
    if (B >= 'A' && B <= 'Z') return B + 32;
    // Windows-1252 capitals outside ASCII: S/Z/OE with caron or ligature, Y diaeresis, and the
    // Latin-1 block (except the multiplication sign).
    if (B == 0x8A || B == 0x8C || B == 0x8E) return B + 0x10;
    if (B == 0x9F) return 0xFF;
    if (B >= 0xC0 && B <= 0xDE && B != 0xD7) return B + 32;
    return B;
}

constexpr bool IsPunctuation(uint8_t B) {
    return (B >= 0x21 && B <= 0x2F) || (B >= 0x3A && B <= 0x40) || (B >= 0x5B && B <= 0x60) ||
           (B >= 0x7B && B <= 0x7E);
}

// Primary weight of a byte; 0 means the byte carries no weight in the first pass.
constexpr std::array<uint16_t, 256> MakeWeights() {
    std::array<uint16_t, 256> W{};
    uint16_t Next = 1;
    for (int B = 0; B < 0x20; ++B)
        W[B] = Next++;
    W[0x7F] = Next++;
    W[' '] = Next++;
    for (int B = 0x21; B < 0x7F; ++B)
        if (IsPunctuation(static_cast<uint8_t>(B)) && B != '-' && B != '\'') W[B] = Next++;
    for (int B = '0'; B <= '9'; ++B)
        W[B] = Next++;
    for (int B = 'a'; B <= 'z'; ++B) {
        W[B] = Next;
        W[B - 32] = Next++;
    }
    for (int B = 0x80; B < 0x100; ++B)
        W[B] = 256 + FoldByte(static_cast<uint8_t>(B));
    W['-'] = 0;
    W['\''] = 0;
    return W;
}

constexpr std::array<uint16_t, 256> Weights = MakeWeights();

constexpr std::array<uint8_t, 256> MakeFolds() {
    std::array<uint8_t, 256> F{};
    for (int B = 0; B < 256; ++B)
        F[B] = FoldByte(static_cast<uint8_t>(B));
    return F;
}

constexpr std::array<uint8_t, 256> Folds = MakeFolds();

} // namespace

uint8_t FoldNameByte(uint8_t Byte) {
    return Folds[Byte];
}

int CompareNames(const char* A, size_t ALength, const char* B, size_t BLength) {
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

int CompareNames(const QByteArray& A, const QByteArray& B) {
    return CompareNames(A.constData(), size_t(A.size()), B.constData(), size_t(B.size()));
}

bool SameTextIgnoreCase(const char* A, size_t ALength, const char* B, size_t BLength) {
    if (ALength != BLength) return false;
    const auto* PA = reinterpret_cast<const uint8_t*>(A);
    const auto* PB = reinterpret_cast<const uint8_t*>(B);
    for (size_t K = 0; K < ALength; ++K)
        if (Folds[PA[K]] != Folds[PB[K]]) return false;
    return true;
}

bool SameTextIgnoreCase(const QByteArray& A, const QByteArray& B) {
    return SameTextIgnoreCase(A.constData(), size_t(A.size()), B.constData(), size_t(B.size()));
}

uint64_t HashFoldedName(const char* Name, size_t Length) {
    // FNV-1a over the folded bytes.
    uint64_t H = 0xcbf29ce484222325ull;
    const auto* P = reinterpret_cast<const uint8_t*>(Name);
    for (size_t K = 0; K < Length; ++K) {
        H ^= Folds[P[K]];
        H *= 0x100000001b3ull;
    }
    return H;
}
