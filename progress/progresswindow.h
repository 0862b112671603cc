#pragma once
// The progress view, in three pages a teacher or a parent moves between:
// the class (who needs help first, and every child's facts), one child (the
// chart of accuracy and right answers, the facts, what to practise), and
// the games as a table with the room of a page. One filter (a player, a span
// of days) narrows them; every chart has its words beside it for the ear,
// every table says its states in words as well as colours, and everything
// is reached, sorted, printed (Ctrl+P) and explained (F1) from the keyboard.

#include "history/historystore.h"

#include <QDate>
#include <QMainWindow>

#include "figures/children.h"

#include <functional>

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPrinter;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTabWidget;

namespace progress {

class GamesFilter;
class GamesModel;
class WordsTableModel;

// What the view asks of a person: where to export, a sentence to read, a
// printer to print on (false: cancelled), and the help to read.
struct ProgressPeople {
    std::function<QString(QWidget *)> exportPath; // empty: cancelled
    std::function<void(QWidget *, const QString &)> tell;
    std::function<bool(QWidget *, QPrinter &)> choosePrinter;
    std::function<void(QWidget *, const QString &)> showHelp;
};

// Asks with the standard file and print dialogs and tells in message boxes.
ProgressPeople realPeople();

class ProgressWindow final : public QMainWindow {
    Q_OBJECT

public:
    ProgressWindow(const history::History &found, const QDate &today, ProgressPeople people,
                   QWidget *parent = nullptr);
    ~ProgressWindow() override;

    // The player chosen (an index of the list; 0 is every player) and the days.
    void choosePlayer(int index);
    void chooseDays(const QDate &from, const QDate &to);
    // One of the orders of the table that the keyboard can choose.
    void chooseOrder(int index);
    void exportShown();
    // One page per child shown, on the printer the person chooses.
    void printShown();
    void showHelp();

    // The help's text: what the states mean, the keys.
    static QString helpText();

private:
    void buildMenus();
    QWidget *buildFilterRow();
    QWidget *buildClassPage();
    QWidget *buildChildPage();
    QWidget *buildGamesPage();
    void refresh();
    void refreshChart(const figures::ChildFigures *child, const QList<figures::ChildFigures> &compared);
    QList<history::GameRecord> gamesInDays() const;
    QList<figures::ChildFigures> classInDays(const QList<history::GameRecord> &inDays) const;
    // The child the child's page shows: the one chosen, or the only one.
    std::optional<QString> childShown() const;

    const history::History m_found;
    QDate m_today;
    ProgressPeople m_people;
    GamesModel *m_games = nullptr;
    GamesFilter *m_filter = nullptr;
    struct Player {
        QString key; // every spelling of one child
        QString name;
    };
    QList<Player> m_players;
    QList<figures::ChildFigures> m_everyChild; // of every game, the days aside
    QLabel *m_problems = nullptr;
    QComboBox *m_player = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QComboBox *m_order = nullptr; // the games' order, for the keyboard
    QPushButton *m_export = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_help = nullptr;
    QTabWidget *m_pages = nullptr;
    QChartView *m_chart = nullptr;
    QLabel *m_chartText = nullptr;
    QListWidget *m_compare = nullptr; // children whose accuracy the chart draws beside
    QLabel *m_practise = nullptr;
    QLabel *m_helpFirst = nullptr;
    WordsTableModel *m_factsModel = nullptr;
    QTableView *m_facts = nullptr;
    WordsTableModel *m_classModel = nullptr;
    QSortFilterProxyModel *m_classOrder = nullptr;
    QTableView *m_class = nullptr;
    QTableView *m_table = nullptr;
};

} // namespace progress
