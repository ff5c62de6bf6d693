// Arbitrary bytes as what another process sends the running reader, decoded as a hand-over.
// Any crash or sanitizer report is a find, and so is a message taken that breaks the limits, one
// that our own encoder would not write byte for byte, or a message still waiting for bytes
// beyond the largest one there is.
#include "platform/system/Instance.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>

namespace {

// The largest message: the count, then ten arguments of three bytes to each character.
constexpr qsizetype LargestMessage = 8 + MaxHandOverArguments * (4 + 3 * MaxHandOverArgumentLength);

void CheckComplete(const QByteArray& Bytes, const QStringList& Arguments, qsizetype Used) {
    if (Used < 8 || Used > Bytes.size() || Used > LargestMessage) __builtin_trap();
    if (Arguments.size() > MaxHandOverArguments) __builtin_trap();
    for (const QString& Argument : Arguments)
        if (Argument.size() > MaxHandOverArgumentLength) __builtin_trap();
    if (EncodeHandOver(Arguments) != Bytes.left(Used)) __builtin_trap();
    // Any shorter part of the message is still waiting for the rest.
    for (const qsizetype Cut : {Used - 1, Used / 2, qsizetype(8), qsizetype(4)}) {
        if (Cut >= Used) continue;
        QStringList Part;
        qsizetype PartUsed = -1;
        if (DecodeHandOver(Bytes.left(Cut), Part, PartUsed) != THandOverDecode::NeedMore ||
            PartUsed != 0 || !Part.isEmpty())
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QByteArray Bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    QStringList Arguments{"left over"};
    qsizetype Used = -1;
    switch (DecodeHandOver(Bytes, Arguments, Used)) {
    case THandOverDecode::Complete:
        CheckComplete(Bytes, Arguments, Used);
        break;
    case THandOverDecode::NeedMore:
        if (Bytes.size() >= LargestMessage) __builtin_trap();
        [[fallthrough]];
    case THandOverDecode::Invalid:
        if (Used != 0 || !Arguments.isEmpty()) __builtin_trap();
        break;
    }

    // The same bytes as the arguments of a start: what it sends decodes to them within the limits.
    QStringList Given;
    for (const QByteArray& Piece : Bytes.split('\0'))
        Given << QString::fromUtf8(Piece);
    const QByteArray Sent = EncodeHandOver(Given);
    QStringList Received;
    if (DecodeHandOver(Sent, Received, Used) != THandOverDecode::Complete || Used != Sent.size())
        __builtin_trap();
    if (Received.size() != std::min<qsizetype>(Given.size(), MaxHandOverArguments))
        __builtin_trap();
    for (qsizetype I = 0; I < Received.size(); ++I)
        if (!Given[I].startsWith(Received[I]) || Received[I].size() > MaxHandOverArgumentLength)
            __builtin_trap();
    return 0;
}
