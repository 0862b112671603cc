#include "app/formcontrols.h"

#include "quiz/stripes.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

FormSurface::FormSurface(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_colour = palette().color(QPalette::Window);
}

void FormSurface::showStripes(int stripeTint)
{
    m_stripes = true;
    m_stripeTint = stripeTint;
    update();
}

void FormSurface::showColour(const QColor &colour)
{
    m_stripes = false;
    m_colour = colour;
    update();
}

void FormSurface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (!m_stripes) {
        painter.fillRect(event->rect(), m_colour);
        return;
    }
    // Drawn afresh on every paint: a repaint under one control costs only the
    // bands it meets, and no picture of the whole window is kept in memory.
    quiz::paintStripes(painter, size(), m_stripeTint, event->rect());
}

FormLabel::FormLabel(bool autoSize, QWidget *parent) : QLabel(parent), m_autoSize(autoSize)
{
    setTextFormat(Qt::PlainText);
    setIndent(0); // a bordered caption starts at its border, not half a letter further in
}

void FormLabel::setCaption(const QString &caption)
{
    setText(caption);
    if (m_autoSize)
        resize(captionSize());
}

// The text's own width and height inside the border; an empty caption still
// takes the height of one line. QLabel's size hint would not do: a caption
// that repeats the label's text leaves it as it was, stale.
QSize FormLabel::captionSize() const
{
    const QFontMetrics metrics = fontMetrics();
    const QRect text = metrics.boundingRect(QRect(), int(alignment()), this->text());
    const QMargins margins = contentsMargins();
    return {text.width() + margins.left() + margins.right(),
            std::max(text.height(), metrics.height()) + margins.top() + margins.bottom()};
}
