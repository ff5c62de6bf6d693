// CSS colours read without a paint device: names, hex forms and the rgb() and hsl() functions.
#pragma once

#include <QStringView>
#include <cstdint>
#include <optional>

struct TCssColour {
    uint8_t Red = 0, Green = 0, Blue = 0;
    uint8_t Alpha = 255; // 0 lets what is behind show through
};

// The colour a CSS value names (case-insensitive: "Navy", "#abc", "#aabbccdd",
// "rgb(1 2 3 / 50%)", "hsla(120, 100%, 50%, .5)", "transparent"), or none for anything else.
std::optional<TCssColour> ReadCssColour(QStringView Value);
