#pragma once
// The striped background: 256 horizontal bands over the whole area, blue
// rising from 0 in the top band to 255 in the bottom one, red and green both
// ten times the tint.

#include <QColor>
#include <QRect>
#include <QSize>

class QPainter;

namespace quiz {

inline constexpr int kStripeBands = 256;

QColor stripeColour(int stripeTint, int band);

// Paints the bands of an area of the given size that meet clip, and no
// others, so a small repaint costs a few bands. Band i covers the rows from
// i * height / 256 up to (i + 1) * height / 256: no gap at any height.
void paintStripes(QPainter &painter, QSize size, int stripeTint, const QRect &clip);

} // namespace quiz
