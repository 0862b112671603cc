#pragma once
// The whole striped area as a picture, for comparing with what the window shows.

#include "app/formcontrols.h"

#include <QImage>
#include <QPainter>

inline QImage stripeImage(QSize size, int stripeTint)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    paintStripes(painter, size, stripeTint, image.rect());
    return image;
}
