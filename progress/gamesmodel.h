#pragma once
// The games as a table, and the filter of the view (a player, a span of days).

#include "history/gamerecord.h"
#include "progress/summary.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QSortFilterProxyModel>

#include <optional>
#include <vector>

namespace progress {

class GamesModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { When, Player, Right, Wrong, Total, Accuracy, Kind, Ending, NewRecord, WrongAnswers, ColumnCount };
    // What the columns sort by: the time, the number, the text.
    static constexpr int SortRole = Qt::UserRole;

    explicit GamesModel(QList<history::GameRecord> games, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const QList<history::GameRecord> &games() const { return m_games; }
    // Whether the game of one row started before that of another.
    bool startedBefore(int row, int otherRow) const { return m_starts[size_t(row)] < m_starts[size_t(otherRow)]; }
    // The local day the game of a row started.
    const QDate &dayOf(qsizetype row) const { return m_days[size_t(row)]; }

private:
    QList<history::GameRecord> m_games;
    // Each start read once: the table sorts and filters a lab's year by them.
    std::vector<StartKey> m_starts;
    std::vector<QDate> m_days;
};

// A child (none: every child), by the key of every spelling of its name,
// and the first and last day shown (either open), on the local date a game
// started; never a game of no answer.
class GamesFilter final : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit GamesFilter(QObject *parent = nullptr);

    // One player (or all) and the days from and to, both included: the
    // table filtered once for both.
    void setFilter(const std::optional<QString> &player, const QDate &from, const QDate &to);
    // Whether a game's local day falls within the days, whoever played it.
    bool inDays(const QDate &day) const;
    // The games shown, in the table's order.
    QList<history::GameRecord> shownGames() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    std::optional<QString> m_player;
    QDate m_from;
    QDate m_to;
};

} // namespace progress
