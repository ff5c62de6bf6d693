// The rules of a page's own style sheets, matched by the viewer against the page's elements as
// it reads them and handed to the text engine as each element's own style attribute: the
// engine tests every rule of a sheet it cannot read to the end against every element and all
// that element's ancestors, and drops the rules after the first one it cannot read.
#pragma once

#include "markup/CssText.h"
#include "markup/MarkupTag.h"

#include <QHash>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

// Whether a sheet for these media (a link's media attribute, an import's or an @media rule's
// list) applies on the screen. A query on the view's width (min-width, max-width) applies as it
// does for a view ViewWidth pixels wide, which is how pages size their columns for the window;
// with no width known, and on any other feature of the screen, which the text engine cannot
// read, a query counts as not applying. WidthAsked, when given, is set where the answer
// followed the width.
bool IsScreenMedia(QStringView Media, int ViewWidth = 0, bool* WidthAsked = nullptr);

// Replaces each var(--name) or var(--name, fallback) of Css with the property's value; one
// that names no known property and has no fallback, or nests fallbacks too deep, stays as
// written.
QString ResolveCssVars(QStringView Css, const QHash<QString, QString>& Vars, int Depth = 0);

// What the rules of the page's sheets give one element.
struct TElementStyle {
    // The declarations of the matching rules that the text engine reads, in the order they
    // apply, as the text of a style attribute; empty for none.
    QString Css;
    // The same as an attribute ready to stand in a start tag: ' style="..."'; empty for none.
    QString Attribute;
    // The display the rules that apply give, in lower case, null where none gives one; and
    // whether they make it invisible (visibility hidden or collapse), none where none says.
    QString Display;
    std::optional<bool> Invisible;
    // Where it is placed, null where none says: its float and position in lower case, and its
    // left and top offsets as written.
    QString Float, Position, Left, Top;
    QString GridColumns; // its grid-template-columns as written, null where none gives one
    // Whether a flex box lays its items out in a column rather than a row, and whether it wraps
    // them onto more lines.
    bool FlexColumn = false, FlexWraps = false;
    QString MaxWidth;       // null where no rule gives one
    bool BorderBox = false; // whether its box-sizing is border-box
    QString Background;     // a colour that hides what is behind it; null where no rule gives one
};

// How many columns a grid-template-columns value gives: its tracks, each repeat(n, ...) n times
// its own; 0 for none, or for what it cannot read (a repeat to fill the width).
int GridColumnCount(QStringView Columns);

// Whether a value gives the property back its inherited or first value: the text engine reads
// such a word as a colour that is none, which paints black, or as the name of a font family.
bool IsDefaultingKeyword(const QString& Value);

// What one declaration says of an element's display, visibility and placement, taken into Style.
void TakeShowing(TElementStyle& Style, const QString& Name, QStringView Value);

// The background colour that declarations, taken in order, give.
class TBackgroundColour {
public:
    void Take(const QString& Name, QStringView Value);
    // A colour that hides what is behind it; an empty string for one that lets it show
    // through; a null string where none gave one.
    QString Colour() const;

private:
    QString FColour;
    bool FGiven = false;
};

// The background picture that declarations, taken in order, give, and whether the text engine
// draws it as a browser does. The engine tiles every picture over the whole box, whatever the
// page says of repeating or placing it, so that a separator or a bullet drawn once beside the
// text became bands of copies over it; and a picture at an outside address is none a book holds,
// which a browser leaves out and the engine drew as broken-picture icons. Such a picture is
// better left out: the box keeps its colour.
class TBackgroundPicture {
public:
    void Take(const QString& Name, QStringView Value);
    // Whether there is no picture, or one that tiles both ways from a name within the book.
    bool Drawable() const;

private:
    QString FUrl;
    bool FTiled = true;
};

// A declaration without its background picture: none for a background-image, the other parts
// of a background shorthand (none when it had no other), any other as it is.
std::optional<QString> WithoutPicture(const QString& Name, QStringView Value);

// The engine draws no gradient, and takes a background shorthand with one for none at all, losing
// the colour it names as well; a browser without gradients keeps the shorthand's colour or the
// one before. A background shorthand with a gradient gives the colour it names besides, else one
// of the gradient (the mean of its colours), so that text meant for its colours stays readable;
// none where it names no colour. A background-image with a gradient is left out, the others are
// as they are.
std::optional<QString> GradientColour(QStringView Value);
std::optional<QString> WithoutGradient(const QString& Name, QStringView Value);
// A style attribute's text with its gradients so replaced.
QString WithoutGradients(QStringView Css);

// A style attribute's text with its background picture left out where the engine would not draw
// it as a browser does; the text as it is where it would.
QString WithDrawablePicture(QStringView Css);

class TPageStyles {
public:
    TPageStyles();
    ~TPageStyles();
    TPageStyles(const TPageStyles&) = delete;
    TPageStyles& operator=(const TPageStyles&) = delete;

    // Reads the rules of a sheet after those read before. The sheets it imports are the
    // caller's to read, first.
    void AddSheet(QStringView Css);
    // The width in pixels the page is shown in, which @media rules on the width are read for:
    // set before the sheets are added; and whether such a rule was read.
    void SetViewWidth(int Width) { FViewWidth = Width; }
    bool WidthAsked() const { return FWidthAsked; }
    bool HasRules() const;
    // The custom properties of :root, their own var() resolved.
    const QHash<QString, QString>& Vars() const { return FVars; }

    // An element of the page: its parent, and the element before it within that parent, as
    // numbers this gave out before, or -1 for none; and whether the text engine makes it a
    // block. Gives the element's number.
    int AddElement(const TTag& Tag, int Parent, int Previous, bool Block);
    // Room for about so many elements more, so that adding them moves none.
    void Reserve(qsizetype Elements);
    // What the rules give an element added before.
    TElementStyle StyleOf(int Element);

    // A selector's step: an element with its classes, attributes and states, and how it stands
    // to the step before.
    struct TCompound;

private:
    struct TRule;
    struct TSelector;
    struct TNode;
    struct TStyled;

    void ReadRules(QStringView Css, int Depth);
    void AddRule(QStringView Prelude, QStringView Body);
    bool Matches(const TSelector& S, int Part, int Node, int& Budget) const;
    bool CompoundMatches(const TCompound& C, const TNode& N, int Node) const;
    const TStyled& Styled(int Node);
    void StyleOne(int Node);

    std::vector<TRule> FRules;
    std::vector<TSelector> FSelectors;
    // Selectors by what their last compound asks for: an id, else a class, else an element;
    // the rest are tried on every element. Keyed by the name's hash: the match checks it.
    QHash<size_t, std::vector<int>> FById, FByClass, FByElement;
    std::vector<int> FUniversal;
    // Selectors by their text, blanks made single: -1 for one that matches nothing.
    QHash<QString, int> FSelectorIndex;
    long long FSpent = 0; // compound tests made for the page
    QHash<QString, QString> FVars;
    std::vector<TNode> FNodes;
    // What a set of matching rules gives, shared by the elements it matches.
    std::vector<TStyled> FStyled;
    QHash<QByteArray, int> FStyledIndex;
    // For an element no rule matches: by its parent's and whether it is a block.
    std::vector<int> FPlain;
    bool FAttributeSelectors = false;
    int FViewWidth = 0;
    bool FWidthAsked = false;
    // kept from element to element, so that matching one allocates nothing
    std::vector<std::pair<int, int>> FFound;
    QByteArray FKey;
};
