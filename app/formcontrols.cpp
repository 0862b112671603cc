#include "app/formcontrols.h"

#include "quiz/stripes.h"
#include "referee/referee.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionToolButton>

#include <algorithm>
#include <utility>

void paintStripes(QPainter &painter, QSize size, int stripeTint, const QRect &clip)
{
    const int height = size.height();
    if (height <= 0)
        return;
    const auto top = [height](int band) { return band * height / quiz::kStripeBands; };
    const QRect area = clip.intersected(QRect(QPoint(0, 0), size));
    // The band holding the clip's first row, or the one just before it.
    int band = std::max(0, area.top() * quiz::kStripeBands / height - 1);
    for (; band < quiz::kStripeBands && top(band) <= area.bottom(); ++band) {
        const int first = std::max(top(band), area.top());
        const int end = std::min(top(band + 1), area.bottom() + 1);
        if (end > first) {
            const quiz::Rgb colour = quiz::stripeColour(stripeTint, band);
            painter.fillRect(area.left(), first, area.width(), end - first,
                             QColor(colour.red, colour.green, colour.blue));
        }
    }
}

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
    paintStripes(painter, size(), m_stripeTint, event->rect());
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

FormButton::FormButton(QWidget *parent) : QToolButton(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

namespace {

constexpr int kEdge = 2; // the width of the raised or sunken edge
constexpr int kFocusInset = kEdge + 1;

// Two-pixel edge: outer light and dark lines, inner ones half as strong.
void drawEdge(QPainter &painter, QRect r, const QColor &face, bool sunken)
{
    const QColor lightOuter = sunken ? Qt::black : Qt::white;
    const QColor darkOuter = sunken ? Qt::white : Qt::black;
    const QColor lightInner = sunken ? face.darker(200) : face.lighter(150);
    const QColor darkInner = sunken ? face.lighter(150) : face.darker(200);
    for (const auto &[light, dark] : {std::pair{lightOuter, darkOuter}, std::pair{lightInner, darkInner}}) {
        painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), light);
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), light);
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), dark);
        painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), dark);
        r.adjust(1, 1, -1, -1);
    }
}

} // namespace

void FormButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor face = palette().color(QPalette::Button);
    const bool sunken = isDown();
    painter.fillRect(rect(), face);
    drawEdge(painter, rect(), face, sunken);
    if (hasFocus()) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(kFocusInset, kFocusInset, -kFocusInset - 1, -kFocusInset - 1));
    }

    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.rect = rect().adjusted(kEdge, kEdge, -kEdge, -kEdge);
    if (sunken)
        option.rect.translate(1, 1); // the picture and caption sink with the face
    option.state &= ~(QStyle::State_Sunken | QStyle::State_MouseOver | QStyle::State_HasFocus);
    style()->drawControl(QStyle::CE_ToolButtonLabel, &option, &painter, this);
}

AnswerEntryValidator::AnswerEntryValidator(QObject *parent) : QValidator(parent) {}

QValidator::State AnswerEntryValidator::validate(QString &input, int &) const
{
    return referee::isAnswerTheBoxHolds(input) ? Acceptable : Invalid;
}
