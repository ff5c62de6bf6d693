// Reading CSS colours: the named ones, hex forms, rgb() and hsl().
#include "markup/CssColour.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

// Turns the text of a CSS colour value into red, green, blue and alpha bytes, or none when it
// can't be read. ReadCssColour trims the value and picks the reader by its form: a leading '#'
// goes to the hex reader, a bracket after a name to the function reader, and the rest to the name
// table. The function reader splits its arguments into parts, reads each as a plain number or a
// percentage, and rounds the results into bytes through one shared clamp. Nothing is kept between
// calls, and one unreadable part refuses the whole colour.
struct TNamedColour {
    const char* Name;
    uint8_t Red, Green, Blue;
};

// Sorted by name: looked up by halving.
constexpr TNamedColour NamedColours[] = {
    {"aliceblue", 0xF0, 0xF8, 0xFF},
    {"antiquewhite", 0xFA, 0xEB, 0xD7},
    {"aqua", 0x00, 0xFF, 0xFF},
    {"aquamarine", 0x7F, 0xFF, 0xD4},
    {"azure", 0xF0, 0xFF, 0xFF},
    {"beige", 0xF5, 0xF5, 0xDC},
    {"bisque", 0xFF, 0xE4, 0xC4},
    {"black", 0x00, 0x00, 0x00},
    {"blanchedalmond", 0xFF, 0xEB, 0xCD},
    {"blue", 0x00, 0x00, 0xFF},
    {"blueviolet", 0x8A, 0x2B, 0xE2},
    {"brown", 0xA5, 0x2A, 0x2A},
    {"burlywood", 0xDE, 0xB8, 0x87},
    {"cadetblue", 0x5F, 0x9E, 0xA0},
    {"chartreuse", 0x7F, 0xFF, 0x00},
    {"chocolate", 0xD2, 0x69, 0x1E},
    {"coral", 0xFF, 0x7F, 0x50},
    {"cornflowerblue", 0x64, 0x95, 0xED},
    {"cornsilk", 0xFF, 0xF8, 0xDC},
    {"crimson", 0xDC, 0x14, 0x3C},
    {"cyan", 0x00, 0xFF, 0xFF},
    {"darkblue", 0x00, 0x00, 0x8B},
    {"darkcyan", 0x00, 0x8B, 0x8B},
    {"darkgoldenrod", 0xB8, 0x86, 0x0B},
    {"darkgray", 0xA9, 0xA9, 0xA9},
    {"darkgreen", 0x00, 0x64, 0x00},
    {"darkgrey", 0xA9, 0xA9, 0xA9},
    {"darkkhaki", 0xBD, 0xB7, 0x6B},
    {"darkmagenta", 0x8B, 0x00, 0x8B},
    {"darkolivegreen", 0x55, 0x6B, 0x2F},
    {"darkorange", 0xFF, 0x8C, 0x00},
    {"darkorchid", 0x99, 0x32, 0xCC},
    {"darkred", 0x8B, 0x00, 0x00},
    {"darksalmon", 0xE9, 0x96, 0x7A},
    {"darkseagreen", 0x8F, 0xBC, 0x8F},
    {"darkslateblue", 0x48, 0x3D, 0x8B},
    {"darkslategray", 0x2F, 0x4F, 0x4F},
    {"darkslategrey", 0x2F, 0x4F, 0x4F},
    {"darkturquoise", 0x00, 0xCE, 0xD1},
    {"darkviolet", 0x94, 0x00, 0xD3},
    {"deeppink", 0xFF, 0x14, 0x93},
    {"deepskyblue", 0x00, 0xBF, 0xFF},
    {"dimgray", 0x69, 0x69, 0x69},
    {"dimgrey", 0x69, 0x69, 0x69},
    {"dodgerblue", 0x1E, 0x90, 0xFF},
    {"firebrick", 0xB2, 0x22, 0x22},
    {"floralwhite", 0xFF, 0xFA, 0xF0},
    {"forestgreen", 0x22, 0x8B, 0x22},
    {"fuchsia", 0xFF, 0x00, 0xFF},
    {"gainsboro", 0xDC, 0xDC, 0xDC},
    {"ghostwhite", 0xF8, 0xF8, 0xFF},
    {"gold", 0xFF, 0xD7, 0x00},
    {"goldenrod", 0xDA, 0xA5, 0x20},
    {"gray", 0x80, 0x80, 0x80},
    {"green", 0x00, 0x80, 0x00},
    {"greenyellow", 0xAD, 0xFF, 0x2F},
    {"grey", 0x80, 0x80, 0x80},
    {"honeydew", 0xF0, 0xFF, 0xF0},
    {"hotpink", 0xFF, 0x69, 0xB4},
    {"indianred", 0xCD, 0x5C, 0x5C},
    {"indigo", 0x4B, 0x00, 0x82},
    {"ivory", 0xFF, 0xFF, 0xF0},
    {"khaki", 0xF0, 0xE6, 0x8C},
    {"lavender", 0xE6, 0xE6, 0xFA},
    {"lavenderblush", 0xFF, 0xF0, 0xF5},
    {"lawngreen", 0x7C, 0xFC, 0x00},
    {"lemonchiffon", 0xFF, 0xFA, 0xCD},
    {"lightblue", 0xAD, 0xD8, 0xE6},
    {"lightcoral", 0xF0, 0x80, 0x80},
    {"lightcyan", 0xE0, 0xFF, 0xFF},
    {"lightgoldenrodyellow", 0xFA, 0xFA, 0xD2},
    {"lightgray", 0xD3, 0xD3, 0xD3},
    {"lightgreen", 0x90, 0xEE, 0x90},
    {"lightgrey", 0xD3, 0xD3, 0xD3},
    {"lightpink", 0xFF, 0xB6, 0xC1},
    {"lightsalmon", 0xFF, 0xA0, 0x7A},
    {"lightseagreen", 0x20, 0xB2, 0xAA},
    {"lightskyblue", 0x87, 0xCE, 0xFA},
    {"lightslategray", 0x77, 0x88, 0x99},
    {"lightslategrey", 0x77, 0x88, 0x99},
    {"lightsteelblue", 0xB0, 0xC4, 0xDE},
    {"lightyellow", 0xFF, 0xFF, 0xE0},
    {"lime", 0x00, 0xFF, 0x00},
    {"limegreen", 0x32, 0xCD, 0x32},
    {"linen", 0xFA, 0xF0, 0xE6},
    {"magenta", 0xFF, 0x00, 0xFF},
    {"maroon", 0x80, 0x00, 0x00},
    {"mediumaquamarine", 0x66, 0xCD, 0xAA},
    {"mediumblue", 0x00, 0x00, 0xCD},
    {"mediumorchid", 0xBA, 0x55, 0xD3},
    {"mediumpurple", 0x93, 0x70, 0xDB},
    {"mediumseagreen", 0x3C, 0xB3, 0x71},
    {"mediumslateblue", 0x7B, 0x68, 0xEE},
    {"mediumspringgreen", 0x00, 0xFA, 0x9A},
    {"mediumturquoise", 0x48, 0xD1, 0xCC},
    {"mediumvioletred", 0xC7, 0x15, 0x85},
    {"midnightblue", 0x19, 0x19, 0x70},
    {"mintcream", 0xF5, 0xFF, 0xFA},
    {"mistyrose", 0xFF, 0xE4, 0xE1},
    {"moccasin", 0xFF, 0xE4, 0xB5},
    {"navajowhite", 0xFF, 0xDE, 0xAD},
    {"navy", 0x00, 0x00, 0x80},
    {"oldlace", 0xFD, 0xF5, 0xE6},
    {"olive", 0x80, 0x80, 0x00},
    {"olivedrab", 0x6B, 0x8E, 0x23},
    {"orange", 0xFF, 0xA5, 0x00},
    {"orangered", 0xFF, 0x45, 0x00},
    {"orchid", 0xDA, 0x70, 0xD6},
    {"palegoldenrod", 0xEE, 0xE8, 0xAA},
    {"palegreen", 0x98, 0xFB, 0x98},
    {"paleturquoise", 0xAF, 0xEE, 0xEE},
    {"palevioletred", 0xDB, 0x70, 0x93},
    {"papayawhip", 0xFF, 0xEF, 0xD5},
    {"peachpuff", 0xFF, 0xDA, 0xB9},
    {"peru", 0xCD, 0x85, 0x3F},
    {"pink", 0xFF, 0xC0, 0xCB},
    {"plum", 0xDD, 0xA0, 0xDD},
    {"powderblue", 0xB0, 0xE0, 0xE6},
    {"purple", 0x80, 0x00, 0x80},
    {"rebeccapurple", 0x66, 0x33, 0x99},
    {"red", 0xFF, 0x00, 0x00},
    {"rosybrown", 0xBC, 0x8F, 0x8F},
    {"royalblue", 0x41, 0x69, 0xE1},
    {"saddlebrown", 0x8B, 0x45, 0x13},
    {"salmon", 0xFA, 0x80, 0x72},
    {"sandybrown", 0xF4, 0xA4, 0x60},
    {"seagreen", 0x2E, 0x8B, 0x57},
    {"seashell", 0xFF, 0xF5, 0xEE},
    {"sienna", 0xA0, 0x52, 0x2D},
    {"silver", 0xC0, 0xC0, 0xC0},
    {"skyblue", 0x87, 0xCE, 0xEB},
    {"slateblue", 0x6A, 0x5A, 0xCD},
    {"slategray", 0x70, 0x80, 0x90},
    {"slategrey", 0x70, 0x80, 0x90},
    {"snow", 0xFF, 0xFA, 0xFA},
    {"springgreen", 0x00, 0xFF, 0x7F},
    {"steelblue", 0x46, 0x82, 0xB4},
    {"tan", 0xD2, 0xB4, 0x8C},
    {"teal", 0x00, 0x80, 0x80},
    {"thistle", 0xD8, 0xBF, 0xD8},
    {"tomato", 0xFF, 0x63, 0x47},
    {"turquoise", 0x40, 0xE0, 0xD0},
    {"violet", 0xEE, 0x82, 0xEE},
    {"wheat", 0xF5, 0xDE, 0xB3},
    {"white", 0xFF, 0xFF, 0xFF},
    {"whitesmoke", 0xF5, 0xF5, 0xF5},
    {"yellow", 0xFF, 0xFF, 0x00},
    {"yellowgreen", 0x9A, 0xCD, 0x32},
};

// Lowers the name and finds it by binary search, so the table must stay in lower case and in
// ascending order; an entry out of place could be missed. "transparent" is answered first because
// the table's entries carry no alpha and come out opaque.
std::optional<TCssColour> NamedColour(QStringView Name) {
    const QString Lower = Name.toString().toLower();
    if (Lower == QLatin1String("transparent")) return TCssColour{0, 0, 0, 0};
    const auto* It = std::lower_bound(std::begin(NamedColours), std::end(NamedColours), Lower,
                                      [](const TNamedColour& C, const QString& N) {
                                          // True while the entry sorts before the name, which is
                                          // the "less than" lower_bound needs.
                                          return N.compare(QLatin1String(C.Name)) > 0;
                                      });
    // lower_bound gives the first entry not below the name, which need not be a match: "bluf"
    // lands on "brown". A name after "yellowgreen" lands on the end, which must be ruled out
    // before It is read.
    if (It == std::end(NamedColours) || Lower != QLatin1String(It->Name)) return std::nullopt;
    return TCssColour{It->Red, It->Green, It->Blue, 255};
}

std::optional<TCssColour> HexColour(QStringView Digits) {
    // This check alone keeps other characters out, as the conversion below passes nullptr and so
    // never learns whether toUInt failed.
    for (const QChar C : Digits)
        if (!((C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F')))
            return std::nullopt;
    const auto At = [&](qsizetype I, qsizetype Length) {
        const uint V = Digits.mid(I, Length).toUInt(nullptr, 16);
        // A single digit stands for itself doubled, and 17 is 0x11: "a" is 10, and 10 * 17 = 170 =
        // 0xAA. Two digits are the byte as it is.
        return uint8_t(Length == 1 ? V * 17 : V);
    };
    switch (Digits.size()) {
    case 3:
    case 4:
        return TCssColour{At(0, 1), At(1, 1), At(2, 1),
                          Digits.size() == 4 ? At(3, 1) : uint8_t(255)};
    case 6:
    case 8:
        return TCssColour{At(0, 2), At(2, 2), At(4, 2),
                          Digits.size() == 8 ? At(6, 2) : uint8_t(255)};
    // Any other count of digits is refused, and so is a lone "#", which arrives here with no
    // digits.
    default:
        return std::nullopt;
    }
}

uint8_t Clamped(double V) {
    return uint8_t(std::lround(std::clamp(V, 0.0, 255.0)));
}

// A number of a colour function, a percentage of Whole when it ends in '%'.
std::optional<double> Component(QStringView Text, double Whole) {
    Text = Text.trimmed();
    const bool Percent = Text.endsWith(u'%');
    if (Percent) Text.chop(1);
    bool Ok = false;
    const double V = Text.toDouble(&Ok);
    if (!Ok || !std::isfinite(V)) return std::nullopt;
    // With Whole 255, "50%" gives 127.5; with Whole 1 it gives 0.5. The result is not limited to a
    // range here; the callers clamp it, or wrap it for a hue.
    return Percent ? V * Whole / 100.0 : V;
}

// One channel of an HSL colour, as a fraction. P is the lowest and Q the highest level a channel
// takes, and T is the channel's place on the hue circle, where 1 is a full turn. The level climbs
// from P to Q over the first sixth, stays at Q up to a half, falls back by two thirds and then
// stays at P.
double HueToChannel(double P, double Q, double T) {
    // One step each way is enough, because the caller passes a hue in 0..1 shifted by at most a
    // third.
    if (T < 0) T += 1;
    if (T > 1) T -= 1;
    if (T < 1.0 / 6) return P + (Q - P) * 6 * T;
    if (T < 0.5) return Q;
    if (T < 2.0 / 3) return P + (Q - P) * (2.0 / 3 - T) * 6;
    return P;
}

// Name must come in lower case, as it is compared exactly. The "a" at the end of a name changes
// nothing: three or four parts are taken under either spelling, and a missing alpha means opaque.
std::optional<TCssColour> FunctionColour(QStringView Name, QStringView Arguments) {
    const bool Rgb = Name == QLatin1String("rgb") || Name == QLatin1String("rgba");
    const bool Hsl = Name == QLatin1String("hsl") || Name == QLatin1String("hsla");
    if (!Rgb && !Hsl) return std::nullopt;
    // "1, 2, 3, .5" and "1 2 3 / 50%" alike
    QString Spaced = Arguments.toString();
    // Blanks are put around the slash so that it splits off even when written tight: "1,2,3/.5"
    // becomes "1 2 3 / .5", and the loop below drops the slash and keeps four parts.
    Spaced.replace(u',', u' ').replace(u'/', QLatin1String(" / "));
    // The parts are views into Spaced, so Spaced must not change or go away while they are used.
    std::vector<QStringView> Parts;
    for (QStringView Part : QStringView(Spaced).split(u' ', Qt::SkipEmptyParts))
        if (Part != u"/") Parts.push_back(Part);
    if (Parts.size() != 3 && Parts.size() != 4) return std::nullopt;
    double Alpha = 1;
    if (Parts.size() == 4) {
        // Whole is 1, so ".5" and "50%" both give 0.5, which becomes the alpha byte 128.
        const std::optional<double> A = Component(Parts[3], 1);
        if (!A) return std::nullopt;
        Alpha = std::clamp(*A, 0.0, 1.0);
    }
    TCssColour Colour;
    Colour.Alpha = Clamped(Alpha * 255);
    if (Rgb) {
        uint8_t* Channels[] = {&Colour.Red, &Colour.Green, &Colour.Blue};
        for (size_t I = 0; I < 3; ++I) {
            // Each channel is read on its own, so numbers and percentages may be mixed. Values out
            // of range are limited, not refused: 300 becomes 255 and -5 becomes 0.
            const std::optional<double> C = Component(Parts[I], 255);
            if (!C) return std::nullopt;
            *Channels[I] = Clamped(*C);
        }
        return Colour;
    }
    QStringView HueText = Parts[0];
    // Without this the unit would make the number unreadable; "120deg" and "120" are the same hue.
    if (HueText.endsWith(QLatin1String("deg"))) HueText.chop(3);
    const std::optional<double> Hue = Component(HueText, 360);
    const std::optional<double> Saturation = Component(Parts[1], 1);
    const std::optional<double> Lightness = Component(Parts[2], 1);
    // Component also takes plain numbers, so the percent signs are asked for here: a saturation of
    // "50" would otherwise count as 50 wholes and be clamped to full.
    if (!Hue || !Saturation || !Lightness || !Parts[1].endsWith(u'%') || !Parts[2].endsWith(u'%'))
        return std::nullopt;
    // fmod keeps the sign of its first argument, so a turn is added and the rest taken again: -30
    // becomes 330, and 390 becomes 30. Dividing by 360 then gives a hue from 0 up to but not
    // including 1.
    const double H = std::fmod(std::fmod(*Hue, 360) + 360, 360) / 360;
    const double S = std::clamp(*Saturation, 0.0, 1.0), L = std::clamp(*Lightness, 0.0, 1.0);
    // For hsl(120, 100%, 50%) Q is 0.5 + 1 - 0.5 = 1 and P is 0. Green, at a third of the circle,
    // gets Q and so 255; red and blue, a third further on and back, get 0.
    const double Q = L < 0.5 ? L * (1 + S) : L + S - L * S, P = 2 * L - Q;
    Colour.Red = Clamped(255 * HueToChannel(P, Q, H + 1.0 / 3));
    Colour.Green = Clamped(255 * HueToChannel(P, Q, H));
    Colour.Blue = Clamped(255 * HueToChannel(P, Q, H - 1.0 / 3));
    return Colour;
}

} // namespace

std::optional<TCssColour> ReadCssColour(QStringView Value) {
    Value = Value.trimmed();
    if (Value.isEmpty()) return std::nullopt;
    if (Value[0] == u'#') return HexColour(Value.mid(1));
    // A bracket in first place has no function name before it, so such a value falls through to
    // the name table and finds nothing there.
    if (const qsizetype Open = Value.indexOf(u'('); Open > 0) {
        if (!Value.endsWith(u')')) return std::nullopt;
        // The length leaves out the name, the opening bracket and the closing one: "rgb(1 2 3)"
        // has 10 characters with the bracket at 3, so 5 are taken from 4 on, "1 2 3".
        return FunctionColour(Value.left(Open).trimmed().toString().toLower(),
                              Value.mid(Open + 1, Value.size() - Open - 2));
    }
    return NamedColour(Value);
}
