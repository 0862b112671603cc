#include "quiz/stripes.h"

#include <QPainter>

#include <algorithm>

namespace quiz {

QColor stripeColour(int stripeTint, int band)
{
    const int redGreen = stripeTint * 10;
    return QColor(redGreen, redGreen, band);
}

void paintStripes(QPainter &painter, QSize size, int stripeTint, const QRect &clip)
{
    const int height = size.height();
    if (height <= 0)
        return;
    const auto top = [height](int band) { return band * height / kStripeBands; };
    const QRect area = clip.intersected(QRect(QPoint(0, 0), size));
    // The band holding the clip's first row, or the one just before it.
    int band = std::max(0, area.top() * kStripeBands / height - 1);
    for (; band < kStripeBands && top(band) <= area.bottom(); ++band) {
        const int first = std::max(top(band), area.top());
        const int end = std::min(top(band + 1), area.bottom() + 1);
        if (end > first)
            painter.fillRect(area.left(), first, area.width(), end - first, stripeColour(stripeTint, band));
    }
}

} // namespace quiz
