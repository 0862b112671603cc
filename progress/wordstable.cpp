/*
 * Holds a table of worded cells and sorts its view from the keyboard. setRows replaces all rows at
 * once, and data answers each role from one cell, falling back from the more specific text to the
 * shown one when a field is empty. addSortKeys puts two actions on the view itself; the sort
 * direction is not stored here but read back from the header's indicator. For sortKey to decide
 * the order, a sorting proxy over the model has to sort by SortRole.
 */
#include "progress/wordstable.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace progress {

WordsTableModel::WordsTableModel(QStringList columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

void WordsTableModel::setRows(QList<WordsRow> rows)
{
    // The reset tells attached views and proxies to drop their indexes, since the number of rows
    // and all their cells may change together.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int WordsTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children: without the 0 a flat table would look
    // like a tree.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int WordsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant WordsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const WordsRow &row = m_rows[index.row()];
    // A row may carry fewer cells than there are columns; the missing ones read as empty.
    if (index.column() >= row.cells.size())
        return {};
    const WordsCell &cell = row.cells[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return cell.shown;
    case Qt::AccessibleTextRole:
        return cell.spoken.isEmpty() ? cell.shown : cell.spoken;
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        // Asking again with the accessible role makes a cell without detail fall back to its
        // spoken text, then to its shown text.
        return cell.detail.isEmpty() ? data(index, Qt::AccessibleTextRole) : QVariant(cell.detail);
    case SortRole:
        // Numbers need a sortKey of their own: compared as text, "10" comes before "9".
        return cell.sortKey.isValid() ? cell.sortKey : QVariant(cell.shown.toLower());
    case Qt::BackgroundRole:
        return cell.background.isValid() ? QVariant(cell.background) : QVariant();
    case Qt::ForegroundRole:
        return cell.foreground.isValid() ? QVariant(cell.foreground) : QVariant();
    case Qt::FontRole:
        if (row.marked) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant WordsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return m_columns.value(section);
    if (section < 0 || section >= m_rows.size())
        return {};
    return m_rows[section].header;
}

QString sortKeysText()
{
    // Shift as an Italian keyboard names it.
    return u"%1 ordina per la colonna della cella scelta (di nuovo: al contrario); "
           "%2 torna all'ordine iniziale."_s.arg(QString::fromUtf16(kSortKey),
                                                QString::fromUtf16(kResetOrderKey).replace(u"Shift"_s, u"Maiusc"_s));
}

void addSortKeys(QTableView *table, std::function<void()> firstOrder)
{
    auto *sort = new QAction(u"Ordina per questa colonna"_s, table);
    sort->setShortcut(QKeySequence(QString::fromUtf16(kSortKey)));
    sort->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(sort, &QAction::triggered, table, [table] {
        const int column = table->currentIndex().isValid() ? table->currentIndex().column() : 0;
        const QHeaderView *header = table->horizontalHeader();
        // A press on column 2 while the arrow stands there ascending gives descending, and the
        // next ascending again; a column without the arrow starts ascending.
        const bool again = header->sortIndicatorSection() == column;
        const Qt::SortOrder order = again && header->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        // This also moves the header's indicator, which the next press reads.
        table->sortByColumn(column, order);
    });
    auto *reset = new QAction(u"Torna all'ordine iniziale"_s, table);
    reset->setShortcut(QKeySequence(QString::fromUtf16(kResetOrderKey)));
    reset->setShortcutContext(Qt::WidgetShortcut);
    // The table is the connection's context, so the callback is dropped when the table is
    // destroyed.
    QObject::connect(reset, &QAction::triggered, table, std::move(firstOrder));
    table->addAction(sort);
    table->addAction(reset);
}

void unsorted(QTableView *table)
{
    // -1 sorts a proxy back to its source's order, and the arrow goes with it.
    table->sortByColumn(-1, Qt::AscendingOrder);
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

} // namespace progress
