#pragma once
// The progress view: each player's right answers game by game with the
// week's best, the ten facts coloured by how often they were missed, the
// class at a glance, and the games as a table, all narrowed by one filter
// (a player, a span of days). Every chart has its text beside it for the ear,
// and everything is reached with the keyboard alone.

#include "history/historystore.h"

#include <QDate>
#include <QMainWindow>

#include <array>
#include <functional>

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class QStandardItemModel;

namespace progress {

class GamesFilter;
class GamesModel;

// What the view asks of a person: where to export, and a sentence to read.
struct ProgressPeople {
    std::function<QString(QWidget *)> exportPath; // empty: cancelled
    std::function<void(QWidget *, const QString &)> tell;
};

// Asks with the standard file dialog and tells in a message box.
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

private:
    QWidget *buildFilterRow();
    QWidget *buildChart();
    QWidget *buildFacts();
    QWidget *buildClass();
    QWidget *buildTable();
    void refresh();
    void refreshChart(const QList<history::GameRecord> &games);
    void refreshFacts(const QList<history::GameRecord> &games);
    void refreshClass();

    QDate m_today;
    ProgressPeople m_people;
    GamesModel *m_games = nullptr;
    GamesFilter *m_filter = nullptr;
    QStringList m_players;
    QLabel *m_problems = nullptr;
    QComboBox *m_player = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QComboBox *m_order = nullptr; // the table's order, for the keyboard
    QPushButton *m_export = nullptr;
    QChartView *m_chart = nullptr;
    QLabel *m_chartText = nullptr;
    std::array<QLabel *, 10> m_facts{};
    QLabel *m_factsText = nullptr;
    QStandardItemModel *m_classModel = nullptr;
    QTableView *m_class = nullptr;
    QTableView *m_table = nullptr;
};

} // namespace progress
