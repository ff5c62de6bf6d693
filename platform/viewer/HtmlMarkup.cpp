// What the page viewer reads from page markup with the markup room's scanner: the page's
// charset, a text page's markup, and framesets; what it cannot read it leaves alone.
#include "platform/viewer/HtmlMarkup.h"

#include "markup/MarkupTag.h"
#include "markup/TagScanner.h"

#include "book/QBEntryNames.h"
#include "components/CodePage.h"

#include <QStringDecoder>
#include <cmath>
#include <optional>
#include <vector>

namespace {

QByteArray CharsetOfContentType(const QString& Content) {
    const qsizetype I = Content.indexOf(QLatin1String("charset"), 0, Qt::CaseInsensitive);
    if (I < 0) return {};
    qsizetype P = Content.indexOf(u'=', I);
    if (P < 0) return {};
    QString V = Content.mid(P + 1).trimmed();
    const qsizetype E = V.indexOf(u';');
    if (E >= 0) V.truncate(E);
    V.remove(u'"');
    V.remove(u'\'');
    return V.trimmed().toLatin1();
}

} // namespace

QByteArray DeclaredCharset(const QByteArray& Bytes) {
    // Tags are ASCII in every code page a book can use, so Latin-1 reads them safely.
    const QString Head = QString::fromLatin1(Bytes.left(4096));
    TTagScanner Scanner(Head);
    TTag Tag;
    while (Scanner.Next(Tag)) {
        if (Tag.IsEnd && Tag.Name == QLatin1String("head")) break;
        if (Tag.IsEnd || Tag.Name != QLatin1String("meta")) continue;
        if (const TAttr* C = Tag.Attr("charset")) return C->Value.trimmed().toLatin1();
        if (Tag.Value("http-equiv").compare(QLatin1String("content-type"), Qt::CaseInsensitive) ==
            0) {
            QByteArray C = CharsetOfContentType(Tag.Value("content"));
            if (!C.isEmpty()) return C;
        }
    }
    return {};
}

// Text that a byte-order mark says the encoding of, or none without one.
static std::optional<QString> DecodeMarked(const QByteArray& Bytes) {
    if (Bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(Bytes.mid(3));
    if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder D(Bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                      : QStringDecoder::Utf16BE);
        return QString(D.decode(Bytes.mid(2)));
    }
    return std::nullopt;
}

QString DecodePage(const QByteArray& Bytes, int Charset) {
    if (std::optional<QString> Marked = DecodeMarked(Bytes)) return *std::move(Marked);
    const QByteArray Own = DeclaredCharset(Bytes);
    if (!Own.isEmpty()) {
        QStringDecoder D(Own.constData());
        if (D.isValid()) return D.decode(Bytes);
    }
    return DecodeBookText(Bytes, Charset);
}

bool IsTextPageName(const QString& Name) {
    return GetDataType(Name.toUtf8()) == dtText;
}

QString PageHtml(const QByteArray& Bytes, const QString& Name, int Charset) {
    if (!IsTextPageName(Name)) return DecodePage(Bytes, Charset);
    // A text is not markup: a <meta charset> in it is part of what it says.
    std::optional<QString> Marked = DecodeMarked(Bytes);
    QString Text = Marked ? *std::move(Marked) : DecodeBookText(Bytes, Charset);
    Text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    // Lines longer than the view wrap, as in a browser's view of a text. The text engine drops
    // a line break just inside either end of a <pre>: the text's own stay.
    return QStringLiteral("<html><body><pre style=\"white-space: pre-wrap\">\n") +
           Text.toHtmlEscaped() + QStringLiteral("\n</pre></body></html>");
}

namespace {

// The border a frameset or frame asks for: -1 when it says nothing; either attribute at 0 or
// "no" turns it off, as help sets write both to be sure.
int BorderOf(const TTag& Tag) {
    int Width = -1;
    for (const char* B : {"border", "frameborder"})
        if (const TAttr* A = Tag.Attr(B)) {
            bool Ok = false;
            const QString Value = A->Value.trimmed();
            const int V = Value.toInt(&Ok);
            if (Value.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 || (Ok && V == 0))
                return 0;
            if (Ok && Width < 0) Width = V;
        }
    return Width;
}

} // namespace

std::unique_ptr<TFrameSetNode> ParseFrameSet(const QString& Html) {
    TTagScanner Scanner(Html);
    TTag Tag;
    std::unique_ptr<TFrameSetNode> Root;
    std::vector<TFrameSetNode*> Open;
    int NoFrames = 0;
    while (Scanner.Next(Tag)) {
        if (Tag.Name == QLatin1String("noframes")) {
            NoFrames += Tag.IsEnd ? (NoFrames > 0 ? -1 : 0) : 1;
            continue;
        }
        if (NoFrames > 0) continue;
        if (!Root && Tag.Name == QLatin1String("body") && !Tag.IsEnd) return nullptr;
        if (Tag.Name == QLatin1String("frameset")) {
            if (Tag.IsEnd) {
                if (!Open.empty()) Open.pop_back();
                if (Open.empty() && Root) break;
                continue;
            }
            auto Node = std::make_unique<TFrameSetNode>();
            Node->Rows = Tag.Value("rows").split(u',', Qt::SkipEmptyParts);
            Node->Cols = Tag.Value("cols").split(u',', Qt::SkipEmptyParts);
            Node->BorderWidth = BorderOf(Tag);
            TFrameSetNode* Raw = Node.get();
            if (!Root)
                Root = std::move(Node);
            else if (!Open.empty())
                Open.back()->Children.push_back(std::move(Node));
            else
                break; // a second frameset after the first one closed
            Open.push_back(Raw);
        } else if (Tag.Name == QLatin1String("frame") && !Tag.IsEnd && !Open.empty()) {
            auto Frame = std::make_unique<TFrameSetNode>();
            Frame->IsFrame = true;
            Frame->Name = Tag.Value("name").trimmed();
            Frame->Source = Tag.Value("src").trimmed();
            Frame->NoResize = Tag.Attr("noresize") != nullptr;
            Frame->Scrolling = Tag.Value("scrolling").trimmed().toLower();
            Frame->BorderWidth = BorderOf(Tag);
            Open.back()->Children.push_back(std::move(Frame));
        }
    }
    return Root;
}

QList<int> FrameSizes(const QStringList& Sizes, int Total) {
    Total = std::max(Total, 0);
    const qsizetype N = std::max<qsizetype>(Sizes.size(), 1);
    enum TKind { Pixels, Percent, Share };
    std::vector<TKind> Kind(size_t(N), Share);
    std::vector<double> Value(size_t(N), 1.0);
    for (qsizetype I = 0; I < Sizes.size(); ++I) {
        const QString S = Sizes[I].trimmed();
        bool Ok = false;
        if (S.endsWith(u'*')) {
            const double W = S.chopped(1).trimmed().toDouble(&Ok);
            Value[size_t(I)] = Ok && W > 0 ? W : 1.0;
        } else if (S.endsWith(u'%')) {
            const double P = S.chopped(1).trimmed().toDouble(&Ok);
            if (Ok && P >= 0 && std::isfinite(P)) {
                Kind[size_t(I)] = Percent;
                Value[size_t(I)] = P;
            }
        } else {
            const double P = S.toDouble(&Ok);
            if (Ok && P >= 0 && std::isfinite(P)) {
                Kind[size_t(I)] = Pixels;
                Value[size_t(I)] = P;
            }
        }
    }
    std::vector<double> Size(size_t(N), 0.0);
    auto Sum = [&](TKind K) {
        double S = 0;
        for (size_t I = 0; I < size_t(N); ++I)
            if (Kind[I] == K) S += K == Percent ? Value[I] * Total / 100.0 : Value[I];
        return S;
    };
    double Left = Total;
    // Fixed sizes first, then percentages, then the shares split what is left; each kind is
    // scaled down when it asks for more than remains.
    for (TKind K : {Pixels, Percent}) {
        const double Want = Sum(K);
        const double Scale = Want > Left && Want > 0 ? Left / Want : 1.0;
        for (size_t I = 0; I < size_t(N); ++I)
            if (Kind[I] == K)
                Size[I] = (K == Percent ? Value[I] * Total / 100.0 : Value[I]) * Scale;
        Left -= std::min(Want, Left);
    }
    const double Shares = Sum(Share);
    if (Shares > 0) {
        for (size_t I = 0; I < size_t(N); ++I)
            if (Kind[I] == Share) Size[I] = Left * Value[I] / Shares;
    } else if (Left > 0) {
        // Nothing takes the rest: widen the others in proportion, as browsers do.
        const double Used = Total - Left;
        for (size_t I = 0; I < size_t(N); ++I)
            Size[I] = Used > 0 ? Size[I] * Total / Used : double(Total) / double(N);
    }
    QList<int> Result;
    int Given = 0;
    double Exact = 0;
    for (size_t I = 0; I < size_t(N); ++I) {
        Exact += Size[I];
        const int Upto = int(std::lround(Exact));
        Result.append(std::max(Upto - Given, 0));
        Given = std::max(Upto, Given);
    }
    if (Given != Total && !Result.isEmpty()) Result.last() += Total - Given;
    return Result;
}
