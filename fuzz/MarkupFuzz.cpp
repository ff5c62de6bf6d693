// Arbitrary bytes decoded as a page, prepared for the text engine and read as a frameset, and
// shown as a text page. Any crash or sanitizer report is a find, and so is a placeholder that
// names no entry of its list, an entry no placeholder names, lists of a page that disagree in
// length, more sheets asked for than a page may read, frame sizes that do not fill the frameset,
// or a text page whose text was read as markup; an attribute value escaped that does not read
// back as it was.
#include "platform/viewer/HtmlMarkup.h"

#include "markup/CssColour.h"
#include "markup/Entities.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <cstdint>
#include <vector>

namespace {

// Windows character-set numbers a book can give, and a few it cannot.
const int Charsets[] = {0,   1,   2,   77,  128, 129, 130, 134, 136, 161,
                        162, 163, 177, 178, 186, 204, 222, 238, 255, -1};

// Every placeholder of Prefix in the page names an entry of a list of Count, each entry once.
void CheckPlaceholders(const QString& Source, const QString& Html, const QString& Prefix,
                       qsizetype Count) {
    // A page that writes such a name itself may carry it anywhere.
    if (Source.contains(Prefix.chopped(1))) return;
    std::vector<int> Seen(size_t(Count), 0);
    const QRegularExpression Placeholder(QRegularExpression::escape(Prefix) +
                                         QStringLiteral("(\\d+)"));
    for (auto It = Placeholder.globalMatch(Html); It.hasNext();) {
        bool Ok = false;
        const qsizetype Index = It.next().captured(1).toLongLong(&Ok);
        if (!Ok || Index < 0 || Index >= Count) __builtin_trap();
        ++Seen[size_t(Index)];
    }
    for (int N : Seen)
        if (N != 1) __builtin_trap();
}

void CheckFrames(const TFrameSetNode& Node, int Total) {
    if (Node.IsFrame) return;
    for (const QStringList* Sizes : {&Node.Rows, &Node.Cols}) {
        const QList<int> Laid = FrameSizes(*Sizes, Total);
        if (Laid.size() != std::max<qsizetype>(Sizes->size(), 1)) __builtin_trap();
        int64_t Sum = 0;
        for (int S : Laid) {
            if (S < 0) __builtin_trap();
            Sum += S;
        }
        if (Sum != Total) __builtin_trap();
    }
    for (const auto& Child : Node.Children) {
        if (!Child) __builtin_trap();
        CheckFrames(*Child, Total);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 2) return 0;
    const int Charset = Charsets[Data[0] % std::size(Charsets)];
    const int ViewWidth = Data[1] < 128 ? 0 : (Data[1] - 128) * 5;
    const QByteArray Bytes(reinterpret_cast<const char*>(Data + 2), qsizetype(Size - 2));
    (void)DeclaredCharset(Bytes);
    const QString Text = DecodePage(Bytes, Charset);
    // Every linked or imported sheet is the page's own text again, so that its rules are as
    // damaged as it.
    int Asked = 0;
    const TPreparedPage Page =
        PreparePage(Text, ViewWidth, [&](const QString&) -> std::optional<QString> {
            return ++Asked % 2 ? std::optional<QString>(Text) : std::nullopt;
        });
    if (Page.MaxWidths.size() != Page.Images.size() || Page.Sheets.size() > 64 || Asked > 64)
        __builtin_trap();
    CheckPlaceholders(Text, Page.Html, LinkHref(0).chopped(1), qsizetype(Page.Links.size()));
    CheckPlaceholders(Text, Page.Html, ImageSrc(0).chopped(1), Page.Images.size());
    for (int I = 0; I < 3; ++I)
        if (LinkIndexOf(LinkHref(I)) != I || ImageIndexOf(ImageSrc(I)) != I) __builtin_trap();
    if (const std::unique_ptr<TFrameSetNode> FrameSet = ParseFrameSet(Text))
        CheckFrames(*FrameSet, ViewWidth);
    (void)ParseFrameSet(Page.Html);
    for (const QChar Quote : {QChar(u'"'), QChar(u'\'')})
        if (DecodeEntities(EscapeAttribute(Text, Quote), TEntityContext::Attribute) != Text)
            __builtin_trap();
    (void)DecodeEntities(Text);
    (void)ReadCssColour(QStringView(Text).left(64));
    const TPreparedPage AsText = PreparePage(PageHtml(Bytes, QStringLiteral("a.txt"), Charset));
    if (!AsText.Links.empty() || !AsText.Images.isEmpty() || !AsText.Sheets.isEmpty() ||
        ParseFrameSet(AsText.Html))
        __builtin_trap();
    return 0;
}
