#pragma once
// A table whose every cell says in words what its colour shows: what the eye
// reads, what the ear reads, the counts behind it, a sort key and colours.
// The view fills it from the figures; the rows' headers are the children, so
// that a screen reader says the row's name with each cell.

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QTableView;

namespace progress {

struct WordsCell {
    QString shown;
    QString spoken;    // empty: the shown text
    QString detail;    // the counts behind it, on demand: its tooltip and description
    QVariant sortKey;  // invalid: the shown text, without case
    QColor background; // invalid: the view's own
    QColor foreground;
};

struct WordsRow {
    QString header;
    bool marked = false; // a child who needs help: in bold
    QList<WordsCell> cells;
};

class WordsTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int SortRole = Qt::UserRole;

    explicit WordsTableModel(QStringList columns, QObject *parent = nullptr);

    void setRows(QList<WordsRow> rows);
    const QList<WordsRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_columns;
    QList<WordsRow> m_rows;
};

// The keys that sort a table from the keyboard, on the table itself: Ctrl+O
// sorts by the column of the current cell (again: the other way round),
// Ctrl+Shift+O puts back the table's first order. What they are, for the
// label beside the table and the help.
inline constexpr auto kSortKey = u"Ctrl+O";
inline constexpr auto kResetOrderKey = u"Ctrl+Shift+O";
QString sortKeysText();

// firstOrder puts back the first order and what the header shows of it.
void addSortKeys(QTableView *table, std::function<void()> firstOrder);
// The order of the rows as the model gives them, and no arrow on the header.
void unsorted(QTableView *table);

} // namespace progress
