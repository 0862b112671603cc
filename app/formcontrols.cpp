#include "app/formcontrols.h"

#include "quiz/stripes.h"

#include <QPaintEvent>
#include <QPainter>

FormSurface::FormSurface(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_colour = palette().color(QPalette::Window);
}

void FormSurface::showStripes(int stripeTint)
{
    if (!m_stripes || m_stripeTint != stripeTint)
        m_cache = QImage();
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
    if (m_cache.size() != size())
        m_cache = quiz::renderStripes(size(), m_stripeTint);
    painter.drawImage(event->rect(), m_cache, event->rect());
}

FormLabel::FormLabel(bool autoSize, QWidget *parent) : QLabel(parent), m_autoSize(autoSize)
{
    setTextFormat(Qt::PlainText);
}

void FormLabel::setCaption(const QString &caption)
{
    setText(caption);
    if (m_autoSize)
        resize(sizeHint());
}
