/*
 * Builds the window that shows recorded games as a line chart, ten coloured facts, a summary table
 * by player and a table of games, and exports the games shown as CSV. The constructor puts the
 * games in a model with a filter before it, builds the widgets, then calls refresh() once. After
 * that a change of player or day runs refresh(), which sets the filter first and redraws the
 * chart, the facts and the class table from it. The order list only re-sorts the games table.
 * Dialogs go through the ProgressPeople functions, so the caller decides how a path is asked for.
 */
#include "progress/progresswindow.h"

#include "progress/csvexport.h"
#include "progress/gamesmodel.h"
#include "progress/summary.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace progress {

namespace {

// A chart with more players than this draws the most active of them; the
// text beside it still names everyone.
constexpr int kMostSeries = 12;

// The orders the keyboard chooses from; a click on a column's header sorts too.
struct Order {
    const char16_t *name;
    // A GamesModel::Column as a plain number: 0 to 4 are When, Player, Right, Wrong and Total.
    // Moving a column in that enum means changing the table below too.
    int column;
    Qt::SortOrder order;
};
// An entry's place here is its index in the order list, and the handler in buildFilterRow() looks
// it up by that index. The first entry has to match the sort buildTable() starts with, because the
// list shows it from the start without any signal having sorted the table.
constexpr Order kOrders[] = {
    {u"data, le più recenti prima", 0, Qt::DescendingOrder},
    {u"data, le più vecchie prima", 0, Qt::AscendingOrder},
    {u"giocatore, dalla A alla Z", 1, Qt::AscendingOrder},
    {u"esatte, le più alte prima", 2, Qt::DescendingOrder},
    {u"esatte, le più basse prima", 2, Qt::AscendingOrder},
    {u"sbagliate, le più alte prima", 3, Qt::DescendingOrder},
    {u"totale, il più alto prima", 4, Qt::DescendingOrder},
};

const QColor kNeverMissed(255, 255, 255);
const QColor kMostMissed(200, 30, 30);

QColor mix(const QColor &from, const QColor &to, double share)
{
    auto channel = [share](int a, int b) { return int(a + (b - a) * share + 0.5); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// The layout makes content a child of the box, so whoever places the returned box in a layout owns
// both.
QGroupBox *titled(const QString &title, QWidget *content)
{
    auto *box = new QGroupBox(title);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

// A label the keyboard reaches and a screen reader reads when it does: its
// text as its name, what it is as its description.
QLabel *readableLabel(const QString &what)
{
    auto *label = new QLabel;
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    label->setFocusPolicy(Qt::StrongFocus);
    label->setAccessibleDescription(what);
    return label;
}

QTableView *tableView(const QString &name)
{
    auto *table = new QTableView;
    table->setAccessibleName(name);
    table->setSortingEnabled(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control; the arrows move inside it.
    table->setTabKeyNavigation(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// Orca names a list box of Qt 6.4 without the entry chosen in it: the entry
// goes into its description too, which Orca reads after the name.
void sayTheChoice(QComboBox *box)
{
    // The box is also the connection's context, so the captured pointer is not used after the box
    // is gone. The direct call below covers the entry already current, for which no signal comes.
    const auto describe = [box] { box->setAccessibleDescription(box->currentText()); };
    QObject::connect(box, &QComboBox::currentIndexChanged, box, describe);
    describe();
}

// QDateTimeAxis places points by milliseconds since the epoch. The games and the weekly best both
// go through here, so they line up on the same axis.
qint64 chartTime(const QDateTime &when)
{
    return when.toMSecsSinceEpoch();
}

} // namespace

// The save dialog gives an empty string when it is cancelled, which exportShown() takes as a wish
// to stop.
ProgressPeople realPeople()
{
    return {
        [](QWidget *parent) {
            return QFileDialog::getSaveFileName(parent, u"Esporta i progressi"_s, u"progressi.csv"_s,
                                                u"Foglio CSV (*.csv)"_s);
        },
        [](QWidget *parent, const QString &text) { QMessageBox::information(parent, u"Progressi di Quorvella"_s, text); },
    };
}

ProgressWindow::ProgressWindow(const history::History &found, const QDate &today, ProgressPeople people,
                               QWidget *parent)
    : QMainWindow(parent), m_today(today), m_people(std::move(people))
{
    setWindowTitle(u"Progressi di Quorvella"_s);
    // The models and m_players must be ready before the widgets: buildFilterRow() reads the games
    // for its first and last day and the players for its list, and buildTable() shows the filter.
    m_games = new GamesModel(inPlayOrder(found.games), this);
    m_filter = new GamesFilter(this);
    m_filter->setSourceModel(m_games);
    m_players = playersOf(found.games);

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    m_problems = readableLabel(u"Avvisi"_s);
    m_problems->setObjectName(u"problems"_s);
    m_problems->setStyleSheet(u"QLabel { color: #7a0000; background: #fff4d6; padding: 6px; }"_s);
    m_problems->setText(found.problems.join(u'\n'));
    m_problems->setVisible(!found.problems.isEmpty());
    layout->addWidget(m_problems);
    layout->addWidget(buildFilterRow());
    auto *middle = new QHBoxLayout;
    middle->addWidget(buildChart(), 3);
    middle->addWidget(buildClass(), 2);
    layout->addLayout(middle, 3);
    layout->addWidget(buildFacts());
    layout->addWidget(buildTable(), 2);
    setCentralWidget(central);
    // With neither games nor problems the warning label would stay hidden, so it is used to say
    // that the history is still empty. Real problems keep their own text.
    if (found.games.isEmpty() && found.problems.isEmpty()) {
        m_problems->setText(u"Non c'è ancora nessuna partita: la storia comincia con la prima partita finita."_s);
        m_problems->show();
    }
    // Has to come last: it writes to the chart, the facts and the class table, which exist only
    // once the build methods have run.
    refresh();
}

ProgressWindow::~ProgressWindow() = default;

QWidget *ProgressWindow::buildFilterRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_player = new QComboBox;
    // Entry 0 stands for everyone, so the player at place i of m_players is entry i + 1; refresh()
    // undoes this shift.
    m_player->addItem(u"Tutti i giocatori"_s);
    for (const QString &player : std::as_const(m_players))
        m_player->addItem(playerName(player));
    m_player->setObjectName(u"player"_s);
    auto *playerLabel = new QLabel(u"&Giocatore:"_s);
    playerLabel->setBuddy(m_player);

    // Both ends start at today and widen to take in each game, so the first refresh leaves none
    // out by date. Without games the span is today alone.
    QDate first = m_today;
    QDate last = m_today;
    for (const history::GameRecord &game : m_games->games()) {
        first = std::min(first, game.startedAt.date());
        last = std::max(last, game.startedAt.date());
    }
    m_from = new QDateEdit(first);
    m_to = new QDateEdit(last);
    for (QDateEdit *edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(u"dd/MM/yyyy"_s);
    }
    m_from->setObjectName(u"from"_s);
    m_to->setObjectName(u"to"_s);
    auto *fromLabel = new QLabel(u"&Dal:"_s);
    fromLabel->setBuddy(m_from);
    auto *toLabel = new QLabel(u"&Al:"_s);
    toLabel->setBuddy(m_to);
    m_order = new QComboBox;
    m_order->setObjectName(u"order"_s);
    for (const Order &order : kOrders)
        m_order->addItem(QString::fromUtf16(order.name));
    auto *orderLabel = new QLabel(u"&Ordina per:"_s);
    orderLabel->setBuddy(m_order);
    m_export = new QPushButton(u"&Esporta in CSV…"_s);
    m_export->setObjectName(u"export"_s);
    m_export->setToolTip(u"Scrive le partite mostrate in un file che si apre con un foglio di calcolo"_s);

    layout->addWidget(playerLabel);
    layout->addWidget(m_player, 1);
    layout->addWidget(fromLabel);
    layout->addWidget(m_from);
    layout->addWidget(toLabel);
    layout->addWidget(m_to);
    layout->addWidget(orderLabel);
    layout->addWidget(m_order);
    layout->addStretch(1);
    layout->addWidget(m_export);

    sayTheChoice(m_player);
    sayTheChoice(m_order);
    // Connected only after the lists are filled: the first item added to an empty combo box
    // becomes current and emits currentIndexChanged, and refresh() would then reach for widgets
    // the constructor has not built yet. The order handler needs m_table for the same reason.
    connect(m_player, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(m_from, &QDateEdit::dateChanged, this, [this] { refresh(); });
    connect(m_to, &QDateEdit::dateChanged, this, [this] { refresh(); });
    connect(m_order, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_table->sortByColumn(kOrders[index].column, kOrders[index].order);
    });
    connect(m_export, &QPushButton::clicked, this, &ProgressWindow::exportShown);
    return row;
}

QWidget *ProgressWindow::buildChart()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chart = new QChartView;
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumHeight(220);
    m_chart->setFocusPolicy(Qt::StrongFocus);
    m_chart->setObjectName(u"chart"_s);
    m_chart->setAccessibleName(u"Grafico delle esatte per partita"_s);
    m_chartText = readableLabel(u"Il grafico a parole"_s);
    m_chartText->setObjectName(u"chartText"_s);
    layout->addWidget(m_chart, 1);
    layout->addWidget(m_chartText);
    return titled(u"Andamento: esatte per partita e migliore della settimana"_s, content);
}

QWidget *ProgressWindow::buildFacts()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    // The place in m_facts is the number multiplied by 6, the same index missesByFact() counts
    // under, so refreshFacts() can walk both arrays together.
    for (size_t factor = 0; factor < m_facts.size(); ++factor) {
        auto *fact = new QLabel;
        fact->setObjectName(u"fact%1"_s.arg(factor));
        fact->setAlignment(Qt::AlignCenter);
        fact->setMinimumSize(64, 48);
        fact->setFocusPolicy(Qt::StrongFocus);
        // Without this the label would not paint the Window colour that refreshFacts() puts in its
        // palette.
        fact->setAutoFillBackground(true);
        m_facts[factor] = fact;
        row->addWidget(fact);
    }
    layout->addLayout(row);
    m_factsText = readableLabel(u"Le tabelline sbagliate a parole"_s);
    m_factsText->setObjectName(u"factsText"_s);
    layout->addWidget(m_factsText);
    return titled(u"Le tabelline sbagliate: più rosso, più volte sbagliata"_s, content);
}

QWidget *ProgressWindow::buildClass()
{
    m_classModel = new QStandardItemModel(this);
    m_classModel->setHorizontalHeaderLabels(
        {u"Giocatore"_s, u"Partite"_s, u"Migliore"_s, u"Ultima"_s, u"Andamento"_s});
    // Header clicks compare the values refreshClass() stores under this role, not the text shown.
    // As text, "10" would come before "9".
    m_classModel->setSortRole(GamesModel::SortRole);
    m_class = tableView(u"La classe in breve"_s);
    m_class->setObjectName(u"class"_s);
    m_class->setModel(m_classModel);
    return titled(u"La classe in breve"_s, m_class);
}

QWidget *ProgressWindow::buildTable()
{
    m_table = tableView(u"Le partite"_s);
    m_table->setObjectName(u"games"_s);
    m_table->setModel(m_filter);
    m_table->sortByColumn(GamesModel::When, Qt::DescendingOrder);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Sized on the rows a window shows, not on every game of a lab's year.
    m_table->horizontalHeader()->setResizeContentsPrecision(100);
    m_table->horizontalHeader()->setStretchLastSection(true);
    return titled(u"Le partite"_s, m_table);
}

void ProgressWindow::choosePlayer(int index)
{
    m_player->setCurrentIndex(index);
}

// Each date that really changes emits its own signal, so a call that moves both ends refreshes
// twice, the first time with the new first day and the old last day.
void ProgressWindow::chooseDays(const QDate &from, const QDate &to)
{
    m_from->setDate(from);
    m_to->setDate(to);
}

// The index must be one of kOrders, since the handler subscripts that array with it. Choosing the
// entry already current emits no signal and so sorts nothing.
void ProgressWindow::chooseOrder(int index)
{
    m_order->setCurrentIndex(index);
}

void ProgressWindow::refresh()
{
    const int chosen = m_player->currentIndex();
    // The name comes from m_players and not from the list's text, because a player without a name
    // is listed under a substitute. An optional holding an empty string means that player, while
    // nullopt means everyone.
    m_filter->setFilter(chosen > 0 ? std::optional<QString>(m_players.value(chosen - 1)) : std::nullopt,
                        m_from->date(), m_to->date());
    // The filter gives the games in the table's order, which may be by score or name. The chart
    // needs them by time: its lines join the points in sequence, and its range is read from the
    // first and last game.
    const QList<history::GameRecord> shown = inPlayOrder(m_filter->shownGames());
    refreshChart(shown);
    refreshFacts(shown);
    refreshClass();
}

void ProgressWindow::refreshChart(const QList<history::GameRecord> &games)
{
    // A new chart is built each time, so no series or axis of the last filter is left over. The
    // chart owns the axes and series added to it and takes them along when it is deleted.
    auto *chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto *time = new QDateTimeAxis;
    time->setTitleText(u"Giorno"_s);
    auto *right = new QValueAxis;
    right->setLabelFormat(u"%d"_s);
    right->setTitleText(u"Esatte"_s);
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(right, Qt::AlignLeft);

    QList<PlayerSummary> players = classSummary(games);
    // Most games first. classSummary() lists players by name and the sort is stable, so players
    // with as many games stay in name order when the list is cut to kMostSeries.
    std::stable_sort(players.begin(), players.end(),
                     [](const PlayerSummary &a, const PlayerSummary &b) { return a.games > b.games; });
    players = players.mid(0, kMostSeries);
    // Starts at 1 so that the right-hand scale still has a height when there are no games or every
    // score is 0.
    int most = 1;
    for (const PlayerSummary &player : std::as_const(players)) {
        auto *series = new QLineSeries;
        series->setName(playerName(player.player));
        // Dots on the points are dropped from 200 games on, counted over all the players shown and
        // not for each line.
        series->setPointsVisible(games.size() < 200);
        QList<QPointF> points;
        for (const history::GameRecord &game : games) {
            if (game.player == player.player) {
                points.append(QPointF(double(chartTime(game.startedAt)), game.right));
                most = std::max(most, game.right);
            }
        }
        series->replace(points);
        // The series has to be in the chart, as the axes already are, before the axes can be
        // attached to it.
        chart->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(right);
    }
    // Drawn whenever the games shown belong to one player, whether chosen in the list or simply
    // the only one to have played in those days.
    if (players.size() == 1) {
        auto *best = new QLineSeries;
        best->setName(u"Migliore della settimana"_s);
        QPen pen(QColor(40, 120, 40), 2, Qt::DashLine);
        best->setPen(pen);
        QList<QPointF> steps;
        // Two points a week, from Monday's start to the next Monday's, make a flat step at that
        // week's best. Two weeks played in a row are joined by an upright line; a gap between them
        // is crossed by a sloping one.
        for (const WeekBest &week : weeksBest(games)) {
            steps.append(QPointF(double(chartTime(week.monday.startOfDay())), week.best));
            steps.append(QPointF(double(chartTime(week.monday.addDays(7).startOfDay())), week.best));
        }
        best->replace(steps);
        chart->addSeries(best);
        best->attachAxis(time);
        best->attachAxis(right);
    }
    // The chosen days set the range only when no game is shown; otherwise it shrinks to the days
    // played. The end is the start of the day after, so the last day fits whole: games on the 1st
    // and the 3rd give a range from the 1st to the 4th, 3 days, which still shows hours.
    QDateTime first = m_from->date().startOfDay();
    QDateTime last = m_to->date().addDays(1).startOfDay();
    if (!games.isEmpty()) {
        first = games.front().startedAt.date().startOfDay();
        last = games.back().startedAt.date().addDays(1).startOfDay();
    }
    time->setRange(first, last);
    // Days apart, or hours of one day or two.
    time->setFormat(first.daysTo(last) > 3 ? u"dd/MM/yy"_s : u"dd/MM HH:mm"_s);
    right->setRange(0, most + 1);

    // setChart() hands the former chart back to the caller, so it is deleted here, and only once
    // the view has the new one.
    QChart *old = m_chart->chart();
    m_chart->setChart(chart);
    delete old;
    const QString text = chartText(games, m_today);
    m_chartText->setText(text);
    m_chart->setAccessibleDescription(text);
}

void ProgressWindow::refreshFacts(const QList<history::GameRecord> &games)
{
    const std::array<int, 10> misses = missesByFact(games);
    // At least 1, so that with no misses each share is 0 / 1 and each label stays white instead of
    // dividing by zero.
    const int most = std::max(1, *std::max_element(misses.begin(), misses.end()));
    for (size_t factor = 0; factor < misses.size(); ++factor) {
        // Relative to the most missed fact of the games shown: with 8 as the most, 4 misses give
        // 0.5 and black text, 5 give 0.625 and white text, which reads better on the deeper red.
        const double share = double(misses[factor]) / most;
        QPalette palette = m_facts[factor]->palette();
        palette.setColor(QPalette::Window, mix(kNeverMissed, kMostMissed, share));
        palette.setColor(QPalette::WindowText, share > 0.55 ? Qt::white : Qt::black);
        m_facts[factor]->setPalette(palette);
        m_facts[factor]->setText(u"6 × %1\n%2"_s.arg(factor).arg(misses[factor]));
        m_facts[factor]->setAccessibleName(factText(int(factor), misses[factor]));
    }
    m_factsText->setText(factsText(misses));
}

// Starts again from the unfiltered games and applies only the days, so the class stays complete
// when one player is chosen. The filter must already hold the new days, which is why refresh()
// calls setFilter() first.
void ProgressWindow::refreshClass()
{
    QList<history::GameRecord> inDays;
    for (const history::GameRecord &game : m_games->games()) {
        if (m_filter->inDays(game))
            inDays.append(game);
    }
    // Removes the rows and their items but keeps the column headers, which clear() would drop as
    // well.
    m_classModel->setRowCount(0);
    for (const PlayerSummary &line : classSummary(inDays)) {
        QList<QStandardItem *> cells;
        // Gives each cell its text and, apart from it, the value it sorts by: lower case for the
        // name, numbers for the rest. The model takes over the items in appendRow().
        auto cell = [&cells](const QString &text, const QVariant &sortBy) {
            auto *item = new QStandardItem(text);
            item->setData(sortBy, GamesModel::SortRole);
            item->setEditable(false);
            cells.append(item);
        };
        const QString name = playerName(line.player);
        cell(name, name.toLower());
        cell(QString::number(line.games), line.games);
        cell(QString::number(line.best), line.best);
        cell(QString::number(line.last), line.last);
        cell(trendText(line.trend), int(line.trend));
        m_classModel->appendRow(cells);
    }
    m_class->resizeColumnsToContents();
}

// Writes just the rows the filter lets through, in the order the table has at that moment. In the
// closing message the path is filled in last, so a percent sign and digit in a file name are not
// taken for a placeholder.
void ProgressWindow::exportShown()
{
    const QString path = m_people.exportPath(this);
    if (path.isEmpty())
        return;
    const QList<history::GameRecord> shown = m_filter->shownGames();
    if (const std::optional<QString> failure = writeCsv(path, shown))
        m_people.tell(this, *failure);
    else
        m_people.tell(this, u"Ho esportato %1 partite in «%2»."_s.arg(shown.size()).arg(path));
}

} // namespace progress
