/*
 * Shows a history in a window of three pages: the class, one child with a chart, and the table of
 * games. The constructor loads the games, builds the row of controls, then the pages that lean on
 * it, and ends with a first refresh. From then on a new player, day or tick for comparison leads
 * to refresh, which sets the filter, counts the figures again and replaces rows, texts and chart;
 * a new order only sorts the table. Export and print start from the same filter, and the dialogs
 * go through ProgressPeople, so a caller can put others in their place.
 */
#include "progress/progresswindow.h"

#include "figures/children.h"
#include "progress/childpage.h"
#include "progress/csvexport.h"
#include "progress/gamesmodel.h"
#include "progress/gridwords.h"
#include "progress/summary.h"
#include "progress/wordstable.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScatterSeries>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace progress {

namespace {

// The orders the keyboard chooses from; a click on a column's header sorts too.
struct Order {
    const char16_t *name;
    int column;
    Qt::SortOrder order;
};
// The order box is filled from this array and its index is used here unchanged, so the two stay in
// step by themselves. Entry 0 has to remain the order the games page starts with and goes back to.
constexpr Order kOrders[] = {
    {u"data, le più recenti prima", 0, Qt::DescendingOrder},
    {u"data, le più vecchie prima", 0, Qt::AscendingOrder},
    {u"giocatore, dalla A alla Z", 1, Qt::AscendingOrder},
    {u"esatte, le più alte prima", 2, Qt::DescendingOrder},
    {u"esatte, le più basse prima", 2, Qt::AscendingOrder},
    {u"sbagliate, le più alte prima", 3, Qt::DescendingOrder},
    {u"totale, il più alto prima", 4, Qt::DescendingOrder},
};

// The ring a control shows while it has the focus, on every control and
// every table cell: the style's own is a dotted line few can see.
constexpr auto kFocusRing =
    u"QAbstractItemView::item:focus, QAbstractItemView:focus { border: 3px solid #1a4fd0; }"
    "QPushButton:focus, QComboBox:focus, QDateEdit:focus, QLabel:focus, QChartView:focus, QTabBar::tab:focus"
    " { border: 3px solid #1a4fd0; }";

constexpr int kWidestColumn = 360;
// More lines than these tangle: a class is compared a few children at a time.
constexpr int kMostCompared = 4;
constexpr int kLongestTitle = 60;

// A label the keyboard reaches and a screen reader reads when it does: its
// text as its name, what it is as its description.
QLabel *readableLabel(const QString &what)
{
    auto *label = new QLabel;
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Comes after the interaction flags on purpose: for text selectable by keyboard QLabel sets
    // its focus policy to click only, and Tab would then pass the label by.
    label->setFocusPolicy(Qt::StrongFocus);
    label->setAccessibleDescription(what);
    return label;
}

// The settings the three tables share. The model is left to the caller, and so is switching the
// sorting off again where the rows have a fixed order.
QTableView *tableView(const QString &name)
{
    auto *table = new QTableView;
    table->setAccessibleName(name);
    table->setSortingEnabled(true);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the next control; the arrows move inside it.
    table->setTabKeyNavigation(false);
    table->horizontalHeader()->setStretchLastSection(true);
    // No column sized on a name thousands of letters long pushes the others away.
    table->horizontalHeader()->setMaximumSectionSize(kWidestColumn);
    return table;
}

// A table with the keys that sort it written under it, as the help says.
QWidget *withSortKeys(QTableView *table)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table, 1);
    auto *keys = new QLabel(sortKeysText());
    keys->setWordWrap(true);
    layout->addWidget(keys);
    // The same words as the label under the table, so that whoever reaches the table by keyboard
    // hears the keys without looking for the label.
    table->setAccessibleDescription(sortKeysText());
    return box;
}

// Orca names a list box of Qt 6.4 without the entry chosen in it: the entry
// goes into its description too, which Orca reads after the name. Of a new
// choice by the arrows, Orca 43 takes neither the box's new name nor its
// selection; the focus on the entry of the box's list is what it says.
void sayTheChoice(QComboBox *box)
{
    const auto describe = [box] { box->setAccessibleDescription(box->currentText()); };
    // Connected before the announcement below: slots run in the order of their connection, so the
    // description already holds the new entry when the focus event goes out.
    QObject::connect(box, &QComboBox::currentIndexChanged, box, describe);
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box](int index) {
        // Nothing is announced for an emptied box (index -1), for a choice made by the program
        // while the focus is elsewhere, or while the list is open.
        if (index < 0 || !box->hasFocus() || box->view()->isVisible())
            return;
        QAccessibleEvent entry(box->view(), QAccessible::Focus);
        entry.setChild(index);
        QAccessible::updateAccessibility(&entry);
    });
    describe();
}

// Orca 43 says a spin box's new text only when its value changes, and
// Qt 6.4 reads a date box's value from a property "value" it does not
// have: every day read the same, and Down said the first new date alone.
// The day's number as that value makes each day a value of its own.
void sayTheDay(QDateEdit *box)
{
    // Neighbouring days get neighbouring numbers: 1 January 2000 is 2451545 and the day after
    // 2451546, so no two days share a value.
    const auto number = [box] { box->setProperty("value", box->date().toJulianDay()); };
    QObject::connect(box, &QDateEdit::dateChanged, box, number);
    number();
}

// Tab in a date box of Qt moves between its day, month and year, three
// stops each that Orca reads as selections; the arrows move there already,
// so Tab goes on to the next control as everywhere else.
class TabLeavesTheBox final : public QObject {
public:
    using QObject::QObject;

protected:
    // Handles a plain Tab and Shift+Tab itself and lets other keys through, Ctrl+Tab among them,
    // which changes the page. Returning true keeps the event from the date box, which would
    // otherwise move to its next section.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool forward = key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier;
        // Shift+Tab may come as a key of its own, Backtab, or as Tab with the Shift modifier; both
        // mean going back.
        const bool back = key->key() == Qt::Key_Backtab
                          || (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ShiftModifier);
        if (!forward && !back)
            return false;
        // The cast holds because the filter is installed on date boxes alone; install it on
        // widgets only.
        auto *box = static_cast<QWidget *>(watched);
        QWidget *next = box;
        // Walks the focus chain, which is a ring, past the box's own inner widgets, those that
        // hand their focus to another, and those hidden, disabled or not reached by Tab. Controls
        // on a page not in front count as hidden. If nothing else qualifies, the walk comes round
        // to the box and stops there.
        do {
            next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
        } while (next != box && (box->isAncestorOf(next) || next->focusProxy() || !next->isVisibleTo(box->window())
                                 || !next->isEnabled() || !(next->focusPolicy() & Qt::TabFocus)));
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
};

QPushButton *button(const QString &text, const QString &name, const QString &tip)
{
    auto *pushed = new QPushButton(text);
    pushed->setObjectName(name);
    pushed->setToolTip(tip);
    return pushed;
}

} // namespace

// The dialogs a person answers. The four functions fill ProgressPeople by position: the path for
// the export, the message, the printer, the help. The second and the fourth have the same
// signature, so exchanging them would still compile.
ProgressPeople realPeople()
{
    return {
        [](QWidget *parent) {
            // An empty string comes back when the dialog is cancelled; exportShown takes it as a
            // wish to do nothing.
            return QFileDialog::getSaveFileName(parent, u"Esporta i progressi"_s, u"progressi.csv"_s,
                                                u"Foglio CSV (*.csv)"_s);
        },
        [](QWidget *parent, const QString &text) { QMessageBox::information(parent, u"Progressi di Quorvella"_s, text); },
        [](QWidget *parent, QPrinter &printer) {
            QPrintDialog dialog(&printer, parent);
            dialog.setWindowTitle(u"Stampa i progressi"_s);
            return dialog.exec() == QDialog::Accepted;
        },
        [](QWidget *parent, const QString &text) {
            QMessageBox help(QMessageBox::NoIcon, u"Aiuto dei progressi"_s, text, QMessageBox::Close, parent);
            // Plain text keeps the line breaks of the help and stops Qt from guessing that some of
            // it is markup.
            help.setTextFormat(Qt::PlainText);
            help.exec();
        },
    };
}

// The order of the steps matters: the filter row reads m_games, m_filter and m_players, the pages
// use the player and order boxes of that row, and refresh touches widgets of every page, so it
// comes last.
ProgressWindow::ProgressWindow(const history::History &found, const QDate &today, ProgressPeople people,
                               QWidget *parent)
    : QMainWindow(parent), m_found(found), m_today(today), m_people(std::move(people))
{
    setWindowTitle(u"Progressi di Quorvella"_s);
    setStyleSheet(QString::fromUtf16(kFocusRing));
    // The games are put in play order once, here; the filter and gamesInDays both work from this
    // model.
    m_games = new GamesModel(inPlayOrder(found.games), this);
    m_filter = new GamesFilter(this);
    m_filter->setSourceModel(m_games);
    // The figures over all the days are kept, since classInDays gives them back whenever the
    // chosen days leave no game out.
    m_everyChild = figures::classFigures(found.games, today);
    for (const figures::ChildFigures &child : std::as_const(m_everyChild))
        m_players.append({child.key, figures::shownName(child.name)});
    // Sorted by name without regard to case; names equal in that sense, as "anna" and "Anna", keep
    // the order they had in the figures. The order is fixed from here on: the player box and the
    // comparison list are both filled from it and later read back by position.
    std::stable_sort(m_players.begin(), m_players.end(), [](const Player &a, const Player &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    m_problems = readableLabel(u"Avvisi"_s);
    m_problems->setObjectName(u"problems"_s);
    m_problems->setStyleSheet(u"QLabel { color: #7a0000; background: #fff4d6; padding: 6px; }"_s);
    m_problems->setText(found.problems.join(u'\n'));
    m_problems->setVisible(!found.problems.isEmpty());
    layout->addWidget(m_problems);
    layout->addWidget(buildFilterRow());
    m_pages = new QTabWidget;
    m_pages->setObjectName(u"pages"_s);
    m_pages->addTab(buildClassPage(), u"La &classe"_s);
    m_pages->addTab(buildChildPage(), u"&Un bambino"_s);
    m_pages->addTab(buildGamesPage(), u"Le &partite"_s);
    layout->addWidget(m_pages, 1);
    setCentralWidget(central);
    // Only a history that is empty and was read without trouble gets this message. If something
    // could not be read, the problems stay on show, as they may be why there are no games.
    if (found.games.isEmpty() && found.problems.isEmpty()) {
        m_problems->setText(u"Non c'è ancora nessuna partita: la storia comincia con la prima partita finita."_s);
        m_problems->show();
    }
    buildMenus();
    refresh();
}

ProgressWindow::~ProgressWindow() = default;

// The shortcuts for printing, closing and help belong to these menu entries. The buttons in the
// filter row only name the keys in their text and call the same slots.
void ProgressWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(u"&File"_s);
    file->addAction(u"&Esporta in CSV…"_s, this, &ProgressWindow::exportShown);
    file->addAction(u"&Stampa…"_s, QKeySequence::Print, this, &ProgressWindow::printShown);
    file->addSeparator();
    file->addAction(u"&Chiudi"_s, QKeySequence::Close, this, &QWidget::close);
    QMenu *help = menuBar()->addMenu(u"A&iuto"_s);
    help->addAction(u"&Guida dei progressi"_s, QKeySequence::HelpContents, this, &ProgressWindow::showHelp);
}

// Builds the controls refresh reads. The signals are connected at the end, once the boxes are
// filled and dated: adding the first entry to an empty box already changes its index, and a
// refresh then would reach pages not built yet.
QWidget *ProgressWindow::buildFilterRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_player = new QComboBox;
    // Entry 0 stands for everyone, so player i of m_players is entry i + 1 of the box; the code
    // that reads the box takes the 1 away again.
    m_player->addItem(u"Tutti i giocatori"_s);
    for (const Player &player : std::as_const(m_players))
        m_player->addItem(player.name);
    m_player->setObjectName(u"player"_s);
    // A name typed thousands of letters long widens no box beyond the screen.
    m_player->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_player->setMinimumContentsLength(16);
    auto *playerLabel = new QLabel(u"&Giocatore:"_s);
    playerLabel->setBuddy(m_player);

    // Both ends start from today and are widened by the games: with games on 3 and 10 March and
    // today the 15th, the boxes say 3 to 15 March. A game dated after today moves the last day on,
    // and an empty history gives today alone.
    QDate first = m_today;
    QDate last = m_today;
    for (qsizetype row = 0; row < m_games->games().size(); ++row) {
        first = std::min(first, m_games->dayOf(row));
        last = std::max(last, m_games->dayOf(row));
    }
    m_from = new QDateEdit(first);
    m_to = new QDateEdit(last);
    // One filter serves both date boxes, told apart by the watched object, and goes away with the
    // row that owns it.
    auto *tabLeaves = new TabLeavesTheBox(row);
    for (QDateEdit *edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(u"dd/MM/yyyy"_s);
        edit->installEventFilter(tabLeaves);
    }
    // The games' table filtered before it is first sorted, and once.
    m_filter->setFilter(std::nullopt, first, last);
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
    auto *orderLabel = new QLabel(u"&Ordina le partite per:"_s);
    orderLabel->setBuddy(m_order);
    m_export = button(u"&Esporta in CSV…"_s, u"export"_s,
                      u"Scrive le partite mostrate in un file che si apre con un foglio di calcolo"_s);
    m_print = button(u"&Stampa… (Ctrl+P)"_s, u"print"_s, u"Una pagina per ogni bambino mostrato"_s);
    m_help = button(u"Aiuto (F1)"_s, u"help"_s, u"Che cosa vogliono dire i colori e i tasti"_s);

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
    layout->addWidget(m_print);
    layout->addWidget(m_help);

    sayTheChoice(m_player);
    sayTheChoice(m_order);
    sayTheDay(m_from);
    sayTheDay(m_to);
    connect(m_player, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(m_from, &QDateEdit::dateChanged, this, [this] { refresh(); });
    connect(m_to, &QDateEdit::dateChanged, this, [this] { refresh(); });
    // Sorting goes straight to the table, with no refresh, since the order changes no figure.
    // m_table is made later, in buildGamesPage, so nothing may change this box before that.
    connect(m_order, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_table->sortByColumn(kOrders[index].column, kOrders[index].order);
    });
    connect(m_export, &QPushButton::clicked, this, &ProgressWindow::exportShown);
    connect(m_print, &QPushButton::clicked, this, &ProgressWindow::printShown);
    connect(m_help, &QPushButton::clicked, this, &ProgressWindow::showHelp);
    return row;
}

QWidget *ProgressWindow::buildClassPage()
{
    m_classModel = new WordsTableModel(classColumns(), this);
    m_classOrder = new QSortFilterProxyModel(this);
    m_classOrder->setSourceModel(m_classModel);
    // The cells show words, so the proxy compares the values under SortRole instead of the text on
    // show.
    m_classOrder->setSortRole(WordsTableModel::SortRole);
    m_class = tableView(u"La classe: chi aiutare prima e le tabelline di ognuno"_s);
    m_class->setObjectName(u"class"_s);
    m_class->setModel(m_classOrder);
    m_class->verticalHeader()->hide();
    m_class->setWordWrap(true);
    unsorted(m_class);
    addSortKeys(m_class, [this] { unsorted(m_class); });
    // A child's row opens the child's page.
    connect(m_class, &QTableView::activated, this, [this](const QModelIndex &index) {
        // The index is the proxy's, so the name is taken from column 0 of the same proxy row,
        // whatever column was activated and however the rows are sorted.
        const int chosen = m_player->findText(m_classOrder->index(index.row(), 0).data().toString());
        // Leaves out -1, a name not in the box, and 0, the entry for everyone.
        if (chosen > 0) {
            m_player->setCurrentIndex(chosen);
            // The position of the child's page, as the constructor adds the tabs; it changes if
            // their order does. Setting the player just before has already refreshed that page.
            m_pages->setCurrentIndex(1);
        }
    });
    m_helpFirst = readableLabel(u"Chi aiutare prima"_s);
    m_helpFirst->setObjectName(u"helpFirst"_s);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_helpFirst);
    layout->addWidget(withSortKeys(m_class), 1);
    return page;
}

// The chart with its two texts on the left, the children to compare and the facts on the right.
// The widgets start out empty and are filled by refresh.
QWidget *ProgressWindow::buildChildPage()
{
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);
    auto *left = new QVBoxLayout;
    m_chart = new QChartView;
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumHeight(200);
    m_chart->setFocusPolicy(Qt::StrongFocus);
    // A frame to draw the focus ring on: a chart view has none of its own.
    m_chart->setFrameShape(QFrame::StyledPanel);
    m_chart->setObjectName(u"chart"_s);
    m_chart->setAccessibleName(u"Grafico della precisione e delle esatte per partita"_s);
    m_chartText = readableLabel(u"Il grafico a parole"_s);
    m_chartText->setObjectName(u"chartText"_s);
    m_practise = readableLabel(u"Che cosa ripassare questa settimana"_s);
    m_practise->setObjectName(u"practise"_s);
    left->addWidget(m_chart, 1);
    left->addWidget(m_chartText);
    left->addWidget(m_practise);
    layout->addLayout(left, 3);

    auto *right = new QVBoxLayout;
    m_compare = new QListWidget;
    m_compare->setObjectName(u"compare"_s);
    m_compare->setAccessibleName(u"Confronta la precisione con"_s);
    // Row i of this list is player i of m_players, with no entry for everyone in front, unlike the
    // player box.
    for (const Player &player : std::as_const(m_players)) {
        auto *item = new QListWidgetItem(player.name, m_compare);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_compare->setMaximumHeight(120);
    auto *compareLabel = new QLabel(u"Confronta la precisione co&n (al massimo %1, Spazio sceglie):"_s.arg(kMostCompared));
    compareLabel->setBuddy(m_compare);
    // Connected after the entries are in place: setting a check state emits itemChanged, and
    // refresh would then run before the facts' model and table exist.
    connect(m_compare, &QListWidget::itemChanged, this, [this] { refresh(); });
    right->addWidget(compareLabel);
    right->addWidget(m_compare);

    m_factsModel = new WordsTableModel(factColumns(), this);
    m_facts = tableView(u"Le tabelline del bambino"_s);
    m_facts->setObjectName(u"facts"_s);
    // Undoes what tableView switched on. This table sits on its model with no sorting proxy
    // between, and its rows stay in the order they are set.
    m_facts->setSortingEnabled(false);
    m_facts->setModel(m_factsModel);
    m_facts->verticalHeader()->hide();
    m_facts->setWordWrap(true);
    right->addWidget(m_facts, 1);
    layout->addLayout(right, 2);
    return page;
}

QWidget *ProgressWindow::buildGamesPage()
{
    m_table = tableView(u"Le partite"_s);
    m_table->setObjectName(u"games"_s);
    m_table->setModel(m_filter);
    m_table->verticalHeader()->hide();
    // Has to say the same as entry 0 of kOrders, which the order box shows at the start without
    // having sent a signal.
    m_table->sortByColumn(GamesModel::When, Qt::DescendingOrder);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Sized on the rows a window shows, not on every game of a lab's year.
    m_table->horizontalHeader()->setResizeContentsPrecision(100);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Both steps are needed. Setting the box to an entry it already shows emits nothing, yet a
    // click on a header may have sorted the table otherwise, so the table is sorted here in any
    // case.
    addSortKeys(m_table, [this] {
        m_order->setCurrentIndex(0);
        m_table->sortByColumn(GamesModel::When, Qt::DescendingOrder);
    });
    return withSortKeys(m_table);
}

// Takes an index of the player box: 0 for everyone, 1 for the first of m_players. Going through
// the box makes the refresh follow just as after a choice by hand.
void ProgressWindow::choosePlayer(int index)
{
    m_player->setCurrentIndex(index);
}

// Each date that really changes causes a refresh of its own, so there may be one in between with
// the new first day and the old last day; the second has both.
void ProgressWindow::chooseDays(const QDate &from, const QDate &to)
{
    m_from->setDate(from);
    m_to->setDate(to);
}

void ProgressWindow::chooseOrder(int index)
{
    m_order->setCurrentIndex(index);
}

// The child the second page is about: the one chosen, or the only one there is even while the box
// says everyone. None when several children are there and no one is chosen.
std::optional<QString> ProgressWindow::childShown() const
{
    const int chosen = m_player->currentIndex();
    if (chosen > 0)
        return m_players.value(chosen - 1).key;
    if (m_players.size() == 1)
        return m_players.front().key;
    return std::nullopt;
}

// The games of the chosen days, of all players, in play order. The days come from m_filter and not
// from the date boxes, so the filter must be set first.
QList<history::GameRecord> ProgressWindow::gamesInDays() const
{
    // Days that hold every game, as at the start, share the list uncopied.
    const QList<history::GameRecord> &games = m_games->games();
    // Looks for the first game outside the days. If there is none, the list itself is returned,
    // sharing its data. Otherwise the part before it is taken whole and the rest checked one by
    // one: with five games and the third outside, firstOut is 2, two games are taken and the check
    // goes on from the fourth.
    qsizetype firstOut = 0;
    while (firstOut < games.size() && m_filter->inDays(m_games->dayOf(firstOut)))
        ++firstOut;
    if (firstOut == games.size())
        return games;
    QList<history::GameRecord> inDays = games.first(firstOut);
    for (qsizetype i = firstOut + 1; i < games.size(); ++i) {
        if (m_filter->inDays(m_games->dayOf(i)))
            inDays.append(games[i]);
    }
    return inDays;
}

// Expects a list from gamesInDays. Such a list can only leave games out, so an equal count means
// the very same games and the figures kept at the start still hold.
QList<figures::ChildFigures> ProgressWindow::classInDays(const QList<history::GameRecord> &inDays) const
{
    // Days that hold every game, as at the start, need no second count.
    return inDays.size() == m_games->games().size() ? m_everyChild : figures::classFigures(inDays, m_today);
}

// Brings every page in line with the controls. It keeps nothing from the last time and may run as
// often as wanted, but the filter has to come first, since gamesInDays asks it which days count.
void ProgressWindow::refresh()
{
    const int chosen = m_player->currentIndex();
    // Follows the box and not childShown: with one child and everyone chosen, the games' table is
    // filtered by days alone while the child's page still shows that child.
    m_filter->setFilter(chosen > 0 ? std::optional<QString>(m_players.value(chosen - 1).key) : std::nullopt,
                        m_from->date(), m_to->date());
    const QList<history::GameRecord> inDays = gamesInDays();
    const QList<figures::ChildFigures> children = classInDays(inDays);
    m_classModel->setRows(classRows(children));
    m_class->resizeColumnsToContents();
    m_helpFirst->setText(helpFirstText(children));
    if (const std::optional<QString> key = childShown()) {
        const figures::ChildFigures child = figures::childFigures(inDays, *key, m_today);
        QList<figures::ChildFigures> compared;
        // The ticks count in the order of the list until kMostCompared children are found; with
        // five ticked, the fifth is not drawn. The child already shown is passed over and takes up
        // no place.
        for (int row = 0; row < m_compare->count() && compared.size() < kMostCompared; ++row) {
            if (m_compare->item(row)->checkState() == Qt::Checked && m_players[row].key != *key)
                compared.append(figures::childFigures(inDays, m_players[row].key, m_today));
        }
        refreshChart(&child, compared);
        m_factsModel->setRows(factRows(child.grid));
        m_practise->setText(figures::practiseText(child));
        m_practise->show();
    } else {
        // With no child to show, the chart stays without lines, the facts' table sums up the
        // class, and the advice for the week, meant for one child, is hidden.
        refreshChart(nullptr, {});
        m_factsModel->setRows(classFactRows(children));
        m_practise->hide();
    }
    m_facts->resizeColumnsToContents();
}

// Builds a new chart at each call and puts it in the place of the old one, so no series or axis is
// left over from the last choice. A null child gives an empty chart with a text that says what to
// do. The pointer is used only during the call.
void ProgressWindow::refreshChart(const figures::ChildFigures *child, const QList<figures::ChildFigures> &compared)
{
    auto *chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto *time = new QDateTimeAxis;
    time->setTitleText(u"Giorno"_s);
    auto *accuracyAxis = new QValueAxis;
    // A fixed scale, so the line of one child can be set against that of another.
    accuracyAxis->setRange(0, 100);
    accuracyAxis->setLabelFormat(u"%d %%"_s);
    accuracyAxis->setTitleText(u"Precisione"_s);
    auto *rightAxis = new QValueAxis;
    rightAxis->setLabelFormat(u"%d"_s);
    rightAxis->setTitleText(u"Esatte"_s);
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(accuracyAxis, Qt::AlignLeft);
    chart->addAxis(rightAxis, Qt::AlignRight);

    auto *accuracy = new QLineSeries;
    accuracy->setName(u"Precisione"_s);
    accuracy->setPen(QPen(QColor(30, 90, 200), 2));
    auto *right = new QLineSeries;
    right->setName(u"Esatte"_s);
    right->setPen(QPen(QColor(40, 120, 40), 2, Qt::DashLine));
    auto *breve = new QScatterSeries;
    breve->setName(u"Partite brevi (fuori dalle linee)"_s);
    breve->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    breve->setMarkerSize(9);
    breve->setColor(QColor(150, 150, 150));
    QList<ChartPoint> points = child ? chartPoints(*child) : QList<ChartPoint>();
    // Starts at 1 so that the right axis keeps some height: without points it runs from 0 to 2,
    // and with 23 as the best result from 0 to 24.
    int most = 1;
    for (const ChartPoint &point : points) {
        const auto x = double(point.when.toMSecsSinceEpoch());
        most = std::max(most, point.right);
        // A short game leaves only a marker, at the height of its right answers, and so belongs to
        // the right axis. Its accuracy is not drawn.
        if (point.breve) {
            breve->append(x, point.right);
        } else {
            accuracy->append(x, point.accuracy);
            right->append(x, point.right);
        }
    }
    accuracy->setPointsVisible(true);
    right->setPointsVisible(true);
    for (QXYSeries *series : std::initializer_list<QXYSeries *>{accuracy, right, breve}) {
        // The series goes into the chart before its axes are attached: Qt Charts ties the two
        // together only when both belong to the same chart. From here the chart owns the series.
        chart->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(series == accuracy ? accuracyAxis : rightAxis);
    }
    // The children compared: their accuracy in the full games, thin and dotted.
    QStringList comparedWords;
    for (const figures::ChildFigures &other : compared) {
        auto *line = new QLineSeries;
        QString name = figures::shownName(other.name);
        // Keeps the legend narrow: a name of 16 letters stays whole, one of 20 becomes its first
        // 15 and an ellipsis.
        line->setName(u"Precisione di %1"_s.arg(name.size() > 16 ? name.left(15) + u'…' : name));
        line->setPen(QPen(QColor(120, 60, 160), 1.5, Qt::DotLine));
        for (const ChartPoint &point : chartPoints(other)) {
            if (!point.breve)
                line->append(double(point.when.toMSecsSinceEpoch()), point.accuracy);
            // Joins the child's own points only to find the span of days further down; the lines
            // and the right scale are already settled.
            points.append(point);
        }
        chart->addSeries(line);
        line->attachAxis(time);
        line->attachAxis(accuracyAxis);
        comparedWords.append(chartWords(other));
    }
    // The list may hold several children one after the other, so it must be sorted before its ends
    // can be taken as the first and the last game.
    std::stable_sort(points.begin(), points.end(),
                     [](const ChartPoint &a, const ChartPoint &b) { return a.when < b.when; });
    QDateTime first = m_from->date().startOfDay();
    QDateTime last = m_to->date().addDays(1).startOfDay();
    // From the midnight before the first game to the one after the last. Games from 3 to 5 March
    // give an axis from the 3rd to the 6th, three days, labelled with hours; with a last game on
    // the 6th it is four days, and the labels are dates. Without points the days in the boxes are
    // used.
    if (!points.isEmpty()) {
        first = points.front().when.date().startOfDay();
        last = points.back().when.date().addDays(1).startOfDay();
    }
    time->setRange(first, last);
    // Days apart, or hours of one day or two.
    time->setFormat(first.daysTo(last) > 3 ? u"dd/MM/yy"_s : u"dd/MM HH:mm"_s);
    rightAxis->setRange(0, most + 1);

    QString title = child ? figures::shownName(child->name) : u"Scegli un giocatore per vedere il suo grafico"_s;
    if (title.size() > kLongestTitle)
        title = title.left(kLongestTitle - 1) + u'…';
    chart->setTitle(title);
    // setChart hands the old chart back to the caller, so it is deleted here, after the view has
    // let go of it; otherwise one chart would be left behind at each refresh.
    QChart *old = m_chart->chart();
    m_chart->setChart(chart);
    delete old;
    // One text for both uses: the label under the chart and the description a screen reader gives
    // of the chart itself.
    QString text = child ? chartWords(*child) : u"Nessun grafico: scegli un giocatore nella casella «Giocatore»."_s;
    if (!comparedWords.isEmpty())
        text += u" A confronto: "_s + comparedWords.join(u' ');
    m_chartText->setText(text);
    m_chart->setAccessibleDescription(text);
}

// Writes what the games' table shows, so the chosen player counts as well as the days, whereas the
// export from the command line takes all the games it has read.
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

void ProgressWindow::printShown()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(u"Progressi di Quorvella"_s);
    // Without a function to choose the printer, as after a cancelled dialog, nothing is printed
    // and nothing said.
    if (!m_people.choosePrinter || !m_people.choosePrinter(this, printer))
        return;
    const QList<history::GameRecord> inDays = gamesInDays();
    const std::optional<QString> key = childShown();
    // One page for the child shown, or the whole class when there is none. As in refresh, a class
    // of one counts as a child shown.
    const QList<figures::ChildFigures> children = key ? QList{figures::childFigures(inDays, *key, m_today)}
                                                      : classInDays(inDays);
    if (!paintChildPages(printer, children, m_today)) {
        // Printing to a file leaves a file name in the printer, which says more than the printer's
        // name; that one is used when there is no file.
        const QString where = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        m_people.tell(this, u"Non posso stampare su «%1»: le pagine non sono state stampate."_s.arg(where));
    }
}

// The words for the states and for the sort keys come from the functions the window uses elsewhere
// too, so they cannot drift apart. The other keys are written out here and have to be changed by
// hand along with the shortcuts in buildMenus and the order of the tabs.
QString ProgressWindow::helpText()
{
    return u"Le tabelline di ogni bambino, da 6 × 0 a 6 × 9, hanno uno stato, scritto a parole e a colori:\n"_s
           + statesText()
           + u"\n\nChi ha bisogno di aiuto è in cima alla classe, in grassetto, con il motivo.\n"
             "Le partite brevi (meno di dieci risposte o finite nel primo minuto) sono nel grafico come "
             "quadratini grigi, fuori dalle linee e dall'andamento.\n\n"
             "I tasti:\n"
             "Tab e Maiusc+Tab: da un controllo all'altro.\n"
             "Ctrl+Tab: la pagina dopo (la classe, un bambino, le partite).\n"
             "Le frecce: da una cella all'altra di una tabella.\n"
             "Invio su un bambino della classe: la sua pagina.\n"
             "Spazio su un bambino di «Confronta la precisione con»: la sua precisione nel grafico, accanto.\n"_s
           + sortKeysText()
           + u"\nCtrl+P: stampa una pagina per ogni bambino mostrato.\n"
             "F1: questo aiuto."_s;
}

void ProgressWindow::showHelp()
{
    if (m_people.showHelp)
        m_people.showHelp(this, helpText());
}

} // namespace progress
