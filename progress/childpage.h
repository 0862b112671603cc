#pragma once
// One child's page on paper: its name, the chart of its games (accuracy and
// right answers, short games marked), its fact grid in words and colours,
// whether it needs help and why, and what to practise this week. The same
// painting goes to a PDF and to a printer.

#include "figures/children.h"

#include <QDate>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class QPagedPaintDevice;

namespace progress {

// Paints the page within `page`, in the painter's coordinates (an A4 page's
// paint rectangle at the device's resolution).
void paintChildPage(QPainter &painter, const QRectF &page, const figures::ChildFigures &child, const QDate &today);

// One page per child, in the order given, on a device a painter has not
// begun yet (a QPdfWriter, a QPrinter set up by its dialog); of no child, a
// page that says so. False if the painter could not begin on it.
bool paintChildPages(QPagedPaintDevice &device, const QList<figures::ChildFigures> &children, const QDate &today);

// A4 pages into the PDF at path, replacing it whole or leaving it as it
// was; the failure, if any, as a sentence.
std::optional<QString> writeProgressPdf(const QString &path, const QList<figures::ChildFigures> &children,
                                        const QDate &today);

} // namespace progress
