/*
 * Holds a list of games as a table, and sorts and filters it for the view. GamesModel derives a
 * start key and a local day from each game once, in its constructor, and GamesFilter reads them by
 * source row, so neither a comparison nor a day test works on a date and time again. Under
 * SortRole the cells give values to compare, under the other roles text to read. GamesFilter casts
 * its source model without a check, so that model must be a GamesModel, set before rows are asked
 * for.
 */
#include "progress/gamesmodel.h"

#include "figures/games.h"
#include "progress/summary.h"

using namespace Qt::Literals::StringLiterals;

namespace progress {

// m_starts and m_days get one entry per game, in the order of m_games. Nothing changes the list
// afterwards, so one row number is good for all three.
GamesModel::GamesModel(QList<history::GameRecord> games, QObject *parent)
    : QAbstractTableModel(parent), m_games(std::move(games))
{
    m_starts.reserve(size_t(m_games.size()));
    m_days.reserve(size_t(m_games.size()));
    for (const history::GameRecord &game : std::as_const(m_games)) {
        m_starts.push_back(startKey(game.startedAt));
        m_days.push_back(game.startedAt.date());
    }
}

int GamesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_games.size());
}

int GamesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant GamesModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the list before it is used as a subscript.
    if (!index.isValid() || index.row() >= m_games.size())
        return {};
    const history::GameRecord &game = m_games[index.row()];
    const auto column = Column(index.column());
    if (role == SortRole) {
        switch (column) {
        case When:
            return game.startedAt;
        case Right:
            return game.right;
        case Wrong:
            return game.wrong;
        case Total:
            return game.total;
        case NewRecord:
            return game.newRecord;
        case Accuracy:
            // A game without a percentage sorts as -1, below a true 0%.
            return figures::accuracyPercent(game.right, game.total).value_or(-1);
        default:
            // Asks again for the shown text, which ends in the switch below. In lower case, "anna"
            // and "Anna" sort as one name.
            return data(index, Qt::DisplayRole).toString().toLower();
        }
    }
    if (role == Qt::TextAlignmentRole && (column == Right || column == Wrong || column == Total || column == Accuracy))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::AccessibleTextRole && column == WrongAnswers)
        return game.wrongAnswers.isEmpty() ? u"nessuna"_s : wrongAnswersText(game.wrongAnswers, true);
    // The tool tip and the accessible text share the shown text, save where a case tells them
    // apart.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
        return {};
    switch (column) {
    case When:
        return dateTimeText(game.startedAt);
    case Player:
        return game.player;
    case Right:
        return game.right;
    case Wrong:
        return game.wrong;
    case Total:
        return game.total;
    case Accuracy:
        if (const std::optional<int> percent = figures::accuracyPercent(game.right, game.total))
            return role == Qt::AccessibleTextRole ? u"%1 per cento"_s.arg(*percent) : u"%1%"_s.arg(*percent);
        return u"—"_s;
    // Two words are enough, since GamesFilter drops the rows that are NotAGame.
    case Kind:
        // A short game stays out of the chart's lines and the trends.
        return figures::kindOf(game) == figures::GameKind::Full ? u"completa"_s : u"breve"_s;
    case Ending:
        return endingText(game.ending);
    case NewRecord:
        return game.newRecord ? u"sì"_s : u"no"_s;
    case WrongAnswers:
        return wrongAnswersText(game.wrongAnswers);
    case ColumnCount:
        break;
    }
    return {};
}

QVariant GamesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (Column(section)) {
    case When:
        return u"Data e ora"_s;
    case Player:
        return u"Giocatore"_s;
    case Right:
        return u"Esatte"_s;
    case Wrong:
        return u"Sbagliate"_s;
    case Total:
        return u"Totale"_s;
    case Accuracy:
        return u"Precisione"_s;
    case Kind:
        return u"Partita"_s;
    case Ending:
        return u"Fine"_s;
    case NewRecord:
        return u"Nuovo record"_s;
    case WrongAnswers:
        return u"Risposte sbagliate"_s;
    case ColumnCount:
        break;
    }
    return {};
}

GamesFilter::GamesFilter(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Numbers then compare as numbers: as text, "10" would come before "9".
    setSortRole(GamesModel::SortRole);
}

// The player is given as a childKey, not as the name was typed, because rows are matched on that
// key.
void GamesFilter::setFilter(const std::optional<QString> &player, const QDate &from, const QDate &to)
{
    // Another sort of a lab's year of games for the same filter is no change.
    if (player == m_player && from == m_from && to == m_to)
        return;
    m_player = player;
    m_from = from;
    m_to = to;
    invalidateFilter();
}

// An invalid date leaves its side open. From the 3rd to the 5th takes the 3rd, the 4th and the
// 5th.
bool GamesFilter::inDays(const QDate &day) const
{
    return (!m_from.isValid() || day >= m_from) && (!m_to.isValid() || day <= m_to);
}

// Walks the proxy's rows and maps each back to its source row, so the list follows the present
// sort and filter.
QList<history::GameRecord> GamesFilter::shownGames() const
{
    const auto *games = static_cast<const GamesModel *>(sourceModel());
    QList<history::GameRecord> shown;
    for (int row = 0; row < rowCount(); ++row)
        shown.append(games->games()[mapToSource(index(row, 0)).row()]);
    return shown;
}

// Both indexes are the source model's, not the proxy's, so their rows fit startedBefore as they
// are.
bool GamesFilter::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // The same order as the sort role's dates, without a date in a variant per comparison.
    if (left.column() == GamesModel::When && right.column() == GamesModel::When && sortRole() == GamesModel::SortRole)
        return static_cast<const GamesModel *>(sourceModel())->startedBefore(left.row(), right.row());
    return QSortFilterProxyModel::lessThan(left, right);
}

// The name's key is worked out only when a player is chosen.
bool GamesFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const auto *games = static_cast<const GamesModel *>(sourceModel());
    const history::GameRecord &game = games->games()[sourceRow];
    // A game left before its first answer is no game: not shown, as not counted.
    return figures::kindOf(game) != figures::GameKind::NotAGame
           && (!m_player || figures::childKey(game.player) == *m_player) && inDays(games->dayOf(sourceRow));
}

} // namespace progress
