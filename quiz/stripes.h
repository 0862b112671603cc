#pragma once
// The striped background's colours: 256 horizontal bands, blue rising from 0
// in the top band to 255 in the bottom one, red and green both ten times the
// tint. The window paints them.

namespace quiz {

inline constexpr int kStripeBands = 256;

// A colour as red, green and blue components from 0 to 255.
struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Rgb &, const Rgb &) = default;
};

// The colour of band 0 (top) to kStripeBands - 1 (bottom) at the question's tint.
Rgb stripeColour(int stripeTint, int band);

} // namespace quiz
