/*
 * Draws one page of progress figures for each child and writes such pages to an A4 PDF.
 * writeProgressPdf() prepares the output file and a PDF writer, and paintChildPages() opens a
 * painter on that device and calls paintChildPage() for one child after another. There a Page
 * object carries the current height from block to block: each one starts at that height and leaves
 * it below what it drew, so the order of the calls is the order on paper. The painter's font, pen
 * and brush are shared too, so a block sets those it needs before drawing.
 */
#include "progress/childpage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

namespace progress {

namespace {

// The games a page draws at most, the newest: a term of games fits.
constexpr qsizetype kGamesDrawn = 40;

// Each state drawn in a shade and a word, so that a page in black and white
// says as much as one in colour.
struct StateLook {
    QColor fill;
    // Points to a string literal, which lives as long as the program, so a StateLook can be
    // returned and copied freely.
    const char16_t *word;
};

StateLook lookOf(figures::FactState state)
{
    switch (state) {
    case figures::FactState::Fluent:
        return {QColor(0x2e, 0x7d, 0x32), u"fluente"};
    case figures::FactState::RightButSlow:
        return {QColor(0xf9, 0xa8, 0x25), u"lenta"};
    case figures::FactState::StillWrong:
        return {QColor(0xc6, 0x28, 0x28), u"sbagliata"};
    // Leaves the switch for the grey look below, which a value outside the enumeration would get
    // too.
    case figures::FactState::NotAsked:
        break;
    }
    return {QColor(0xee, 0xee, 0xee), u"mai chiesta"};
}

// Lays out the page from top to bottom in units of a thousandth of its width.
class Page {
public:
    // The painter is kept by reference and must outlive the Page.
    Page(QPainter &painter, const QRectF &area) : m_painter(painter), m_area(area), m_y(area.top()) {}

    double unit(double thousandths) const { return m_area.width() * thousandths / 1000.0; }
    double left() const { return m_area.left(); }
    double width() const { return m_area.width(); }
    double y() const { return m_y; }
    void skip(double thousandths) { m_y += unit(thousandths); }
    void moveTo(double y) { m_y = y; }

    QFont font(double thousandths, bool bold = false) const
    {
        QFont font(u"Liberation Sans"_s);
        // Pixels rather than points, so text keeps its proportion to the page at any resolution.
        // The size is cut to a whole number, and Qt refuses a pixel size of 0: on an area 60
        // pixels wide, 13 thousandths give 0.78, cut to 0 and raised to 1.
        font.setPixelSize(std::max(1, int(unit(thousandths))));
        font.setBold(bold);
        return font;
    }

    // A paragraph across the page, wrapped; the space it took.
    void paragraph(const QString &text, double size, bool bold = false)
    {
        m_painter.setFont(font(size, bold));
        m_painter.setPen(Qt::black);
        const QRectF box(left(), m_y, width(), m_area.bottom() - m_y);
        QRectF used;
        // The height really needed comes back in used, so the next block starts 8 thousandths
        // below the last line, however many lines the text wrapped into.
        m_painter.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text, &used);
        m_y += used.height() + unit(8);
    }

private:
    QPainter &m_painter;
    QRectF m_area;
    // Top of the space still free, in the painter's coordinates and not in thousandths.
    double m_y;
};

void paintHelp(QPainter &painter, Page &page, const figures::ChildFigures &child)
{
    // A child who needs no help leaves the height untouched, so the chart moves up into the place
    // of the box.
    if (!child.needsHelp())
        return;
    // Set before measuring: boundingRect() uses the painter's current font, and the frame would
    // not fit text drawn in another.
    painter.setFont(page.font(20, true));
    const QString text = figures::helpText(child);
    const QRectF box(page.left(), page.y(), page.width(), page.unit(200));
    QRectF used = painter.boundingRect(box.adjusted(page.unit(12), page.unit(8), -page.unit(12), 0),
                                       Qt::TextWordWrap, text);
    // The text was measured from 8 thousandths below the top, so 16 more than its height leaves
    // the same margin above and below. The 200 given for measuring does not limit the frame.
    const QRectF frame(page.left(), page.y(), page.width(), used.height() + page.unit(16));
    painter.setPen(QPen(Qt::black, page.unit(3)));
    painter.setBrush(QColor(0xff, 0xf3, 0xe0));
    painter.drawRect(frame);
    painter.drawText(used, Qt::TextWordWrap, text);
    page.moveTo(frame.bottom() + page.unit(14));
}

// Accuracy (solid, circles, 0-100 % on the left) and right answers (dashed,
// squares, on the right) of the full games; a short game as a hollow mark
// on the bottom line.
void paintChart(QPainter &painter, Page &page, const figures::ChildFigures &child)
{
    // Games whose date is not marked as trusted are left out before the newest are picked, so they
    // take no place among the 40. The cut keeps the end of the list and so relies on the games
    // being in order from oldest to newest.
    QList<figures::GamePoint> shown;
    for (const figures::GamePoint &point : child.games) {
        if (point.dateMark == figures::DateMark::Trusted)
            shown.append(point);
    }
    if (shown.size() > kGamesDrawn)
        shown = shown.mid(shown.size() - kGamesDrawn);
    painter.setFont(page.font(18, true));
    painter.setPen(Qt::black);
    // A point given to drawText() is the baseline, so it lies one font size below the current
    // height.
    painter.drawText(QPointF(page.left(), page.y() + page.unit(18)),
                     u"Le partite: precisione (linea piena, %) ed esatte (tratteggio)"_s);
    page.skip(30);
    const QRectF plot(page.left() + page.unit(60), page.y(), page.width() - page.unit(120), page.unit(380));
    painter.setPen(QPen(Qt::black, page.unit(1.5)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    // The right answers' axis in steps of five, or of a multiple of five.
    int most = 20;
    for (const figures::GamePoint &point : shown)
        most = std::max(most, point.right);
    // Rounded up to a multiple of 20, so that the four steps have whole labels: 20 stays 20 (0, 5,
    // 10, 15, 20), while 23 gives 42 / 20 * 20 = 40 (0, 10, 20, 30, 40). Short games count towards
    // the maximum as well.
    most = (most + 19) / 20 * 20;
    painter.setFont(page.font(14));
    for (int step = 0; step <= 4; ++step) {
        const double y = plot.bottom() - plot.height() * step / 4.0;
        painter.setPen(QPen(QColor(0xbb, 0xbb, 0xbb), page.unit(1)));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(page.left(), y - page.unit(10), page.unit(55), page.unit(20)),
                         Qt::AlignRight | Qt::AlignVCenter, u"%1%"_s.arg(step * 25));
        painter.drawText(QRectF(plot.right() + page.unit(5), y - page.unit(10), page.unit(55), page.unit(20)),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(most * step / 4));
    }
    // Returns with the empty frame drawn; the division by the number of games and the front() and
    // back() below need at least one.
    if (shown.isEmpty()) {
        painter.drawText(plot, Qt::AlignCenter, u"Nessuna partita da mostrare."_s);
        page.moveTo(plot.bottom() + page.unit(20));
        return;
    }
    // Each game gets an equal slot and is drawn at its middle. The plot is 880 thousandths wide,
    // so four games stand at 110, 330, 550 and 770, and a single one at the centre.
    const double dx = plot.width() / double(shown.size());
    QPainterPath accuracy;
    QPainterPath right;
    bool started = false;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const figures::GamePoint &point = shown[i];
        const double x = plot.left() + dx * (double(i) + 0.5);
        // A short game uses up its slot but adds no point to the paths, so the lines run straight
        // on between the full games around it.
        if (point.kind != figures::GameKind::Full) {
            painter.setPen(QPen(Qt::black, page.unit(1.5)));
            painter.setBrush(Qt::white);
            painter.drawEllipse(QPointF(x, plot.bottom() - page.unit(8)), page.unit(5), page.unit(5));
            continue;
        }
        const QPointF a(x, plot.bottom() - plot.height() * point.accuracy.value_or(0) / 100.0);
        const QPointF r(x, plot.bottom() - plot.height() * point.right / double(most));
        // The first full game only moves the paths to their start; a lineTo() on an empty path
        // would draw a line from the origin (0, 0). With just one full game the paths draw nothing
        // and its two marks stand alone.
        if (!started) {
            accuracy.moveTo(a);
            right.moveTo(r);
            started = true;
        } else {
            accuracy.lineTo(a);
            right.lineTo(r);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(a, page.unit(5), page.unit(5));
        painter.drawRect(QRectF(r.x() - page.unit(4.5), r.y() - page.unit(4.5), page.unit(9), page.unit(9)));
    }
    // The loop leaves a black or white brush set, and drawPath() would fill the area under the
    // lines with it.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, page.unit(3)));
    painter.drawPath(accuracy);
    painter.setPen(QPen(Qt::black, page.unit(2), Qt::DashLine));
    painter.drawPath(right);
    painter.setPen(Qt::black);
    painter.setFont(page.font(14));
    const QString first = shown.front().at.toString(u"dd/MM/yyyy"_s);
    const QString span =
        (shown.size() == 1 ? u"1 partita, del %1"_s.arg(first)
                           : u"%1 partite dal %2 al %3"_s.arg(QString::number(shown.size()), first,
                                                              shown.back().at.toString(u"dd/MM/yyyy"_s)))
        + u"; un cerchio vuoto in basso è una partita breve"_s;
    painter.drawText(QPointF(plot.left(), plot.bottom() + page.unit(22)), span);
    page.moveTo(plot.bottom() + page.unit(40));
}

void paintGrid(QPainter &painter, Page &page, const figures::ChildFigures &child)
{
    painter.setFont(page.font(18, true));
    painter.setPen(Qt::black);
    painter.drawText(QPointF(page.left(), page.y() + page.unit(18)), u"Le tabelline del 6"_s);
    page.skip(30);
    // The fact's factor, not its place in the list, chooses the column, with factor 0 at the left
    // edge. Factors must stay below kFactCount for the box to lie on the page.
    const double cell = page.width() / figures::kFactCount;
    for (const figures::FactFigure &fact : child.grid.facts) {
        const StateLook look = lookOf(fact.state);
        const QRectF box(page.left() + cell * fact.factor, page.y(), cell - page.unit(4), page.unit(110));
        painter.setPen(QPen(Qt::black, page.unit(1.5)));
        painter.setBrush(look.fill);
        painter.drawRect(box);
        // The green and red fills need white text; the yellow and grey ones keep black.
        const bool dark = fact.state == figures::FactState::Fluent || fact.state == figures::FactState::StillWrong;
        painter.setPen(dark ? Qt::white : Qt::black);
        painter.setFont(page.font(24, true));
        // The box is 110 thousandths high: the product stands between 6 and 44, and the word and
        // counts start at 44.
        painter.drawText(box.adjusted(0, page.unit(6), 0, -box.height() * 0.6), Qt::AlignCenter,
                         u"6 × %1"_s.arg(fact.factor));
        painter.setFont(page.font(13));
        const QString counts =
            fact.tries == 0 ? QString() : u"\ngiuste %1\nerrori %2"_s.arg(fact.right).arg(fact.wrong);
        painter.drawText(box.adjusted(0, box.height() * 0.4, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                         QString::fromUtf16(look.word) + counts);
    }
    // The 110 of the boxes and a gap of 15.
    page.skip(125);
}

} // namespace

void paintChildPage(QPainter &painter, const QRectF &page, const figures::ChildFigures &child, const QDate &today)
{
    // Paired with the restore() at the end, so the caller's painter comes back with its own font,
    // pen, brush and hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    Page layout(painter, page);
    painter.setPen(Qt::black);
    // One line, whatever length of name a child typed: the figures below
    // are the page.
    const QString title = u"Progressi di %1"_s.arg(figures::shownName(child.name));
    // Measured in the same size and weight that paragraph() draws with; if the two differ, the
    // shortened title may still wrap.
    layout.paragraph(QFontMetricsF(layout.font(40, true)).elidedText(title, Qt::ElideRight, page.width()), 40, true);
    layout.paragraph(u"Al %1: %2"_s.arg(today.toString(u"dd/MM/yyyy"_s), figures::childText(child, false)), 17);
    paintHelp(painter, layout, child);
    paintChart(painter, layout, child);
    paintGrid(painter, layout, child);
    layout.paragraph(figures::factGridText(child.grid), 16);
    layout.skip(10);
    layout.paragraph(figures::practiseText(child), 22, true);
    painter.restore();
}

bool paintChildPages(QPagedPaintDevice &device, const QList<figures::ChildFigures> &children, const QDate &today)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // Only the size is used: the painter's origin already lies at the corner inside the margins,
    // and keeping the rectangle's offset would add the margins a second time.
    const QRectF page(QPointF(0, 0), device.pageLayout().paintRectPixels(device.logicalDpiX()).size());
    if (children.isEmpty()) {
        Page(painter, page).paragraph(u"Nessuna partita nella storia letta."_s, 30, true);
        return painter.end();
    }
    for (qsizetype i = 0; i < children.size(); ++i) {
        // begin() has already opened the first page, so a new one is asked for only from the
        // second child on.
        if (i > 0 && !device.newPage())
            return false;
        paintChildPage(painter, page, children[i], today);
    }
    return painter.end();
}

std::optional<QString> writeProgressPdf(const QString &path, const QList<figures::ChildFigures> &children,
                                        const QDate &today)
{
    // Written whole or not at all, as the CSV: a full disk never leaves half
    // a document that looks like the class's.
    QSaveFile file(path);
    // An error comes back as a sentence to show, success as an empty optional. Both arguments of
    // the message are filled in together, so a "%2" within the path is left as it is.
    if (!file.open(QIODevice::WriteOnly))
        return u"Non posso scrivere «%1»: %2."_s.arg(path, file.errorString());
    bool painted = false;
    {
        // The writer holds a pointer to the file; the block destroys it before commit() closes the
        // file and puts it in place.
        QPdfWriter writer(&file);
        // The margins are in points, QPageLayout's default unit, so 15 is about 5 mm. A4 is 595
        // points wide, which leaves 565, or some 2354 pixels at 300 dpi.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15)));
        writer.setResolution(300);
        writer.setTitle(u"Progressi di Quorvella"_s);
        writer.setCreator(u"Quorvella"_s);
        painted = paintChildPages(writer, children, today);
    }
    // If painting failed, commit() is not reached and QSaveFile discards its temporary file,
    // leaving a document already at the path as it was. commit() also fails if an earlier write
    // did.
    if (!painted || !file.commit())
        return u"Non posso scrivere «%1»: %2."_s.arg(path, file.errorString());
    return std::nullopt;
}

} // namespace progress
