#pragma once
// The striped background: 256 horizontal bands over the whole area, blue
// rising from 0 in the top band to 255 in the bottom one, red and green both
// ten times the tint.

#include <QColor>
#include <QImage>
#include <QSize>

namespace quiz {

inline constexpr int kStripeBands = 256;

QColor stripeColour(int stripeTint, int band);

// Band i covers the rows from i * height / 256 up to (i + 1) * height / 256,
// so the bands fill any height without a gap.
QImage renderStripes(QSize size, int stripeTint);

} // namespace quiz
