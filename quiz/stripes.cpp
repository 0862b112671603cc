#include "quiz/stripes.h"

#include <QPainter>

namespace quiz {

QColor stripeColour(int stripeTint, int band)
{
    const int redGreen = stripeTint * 10;
    return QColor(redGreen, redGreen, band);
}

QImage renderStripes(QSize size, int stripeTint)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int height = size.height();
    for (int band = 0; band < kStripeBands; ++band) {
        const int top = band * height / kStripeBands;
        const int bottom = (band + 1) * height / kStripeBands;
        painter.fillRect(0, top, size.width(), bottom - top, stripeColour(stripeTint, band));
    }
    return image;
}

} // namespace quiz
