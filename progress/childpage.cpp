#include "progress/childpage.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

using namespace Qt::Literals::StringLiterals;

namespace progress {

void paintChildPage(QPainter &painter, const QRectF &page, const figures::ChildFigures &child, const QDate &today)
{
    Q_UNUSED(today);
    painter.save();
    painter.drawText(page, Qt::TextWordWrap,
                     figures::shownName(child.name) + u"\n"_s + figures::childText(child) + u"\n"_s
                         + figures::factGridText(child.grid) + u"\n"_s + figures::practiseText(child));
    painter.restore();
}

bool paintChildPages(QPagedPaintDevice &device, const QList<figures::ChildFigures> &children, const QDate &today)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QRectF page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    for (qsizetype i = 0; i < children.size(); ++i) {
        if (i > 0)
            device.newPage();
        paintChildPage(painter, QRectF(QPointF(0, 0), page.size()), children[i], today);
    }
    return painter.end();
}

std::optional<QString> writeProgressPdf(const QString &path, const QList<figures::ChildFigures> &children,
                                        const QDate &today)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(u"Progressi di Quorvella"_s);
    if (!paintChildPages(writer, children, today))
        return u"Non posso scrivere «%1»."_s.arg(path);
    return std::nullopt;
}

} // namespace progress
