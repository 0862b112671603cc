#pragma once
// The figures in the words and colours of the view's tables and chart: the
// class (children down, facts across, who needs help first) and one child's
// facts, and the points of one child's chart.

#include "history/gamerecord.h"
#include "progress/wordstable.h"

#include <QDate>
#include <QDateTime>
#include <QList>

namespace progress {

// The class's columns: why to help, the accuracy, the fluent facts, then
// 6 × 0 … 6 × 9. The rows in their first order: who needs help first.
QStringList classColumns();
QList<WordsRow> classRows(const QList<history::GameRecord> &games, const QDate &today);

// One child's facts, one a row (6 × 0 … 6 × 9 as the rows' headers): the
// state, and the counts behind it in words.
QStringList factColumns();
QList<WordsRow> factRows(const QList<history::GameRecord> &games, const QDate &today);

// One game of a child's chart; a short game is drawn apart and kept out of
// the lines.
struct ChartPoint {
    QDateTime when;
    double accuracy = 0; // per cent
    int right = 0;
    bool breve = false;
};
QList<ChartPoint> chartPoints(const QList<history::GameRecord> &games);

// What to practise this week, in a sentence.
QString practiseText(const QList<history::GameRecord> &games, const QDate &today);

// The words of one child's chart: games, accuracy, right answers, the short
// games apart.
QString childChartText(const QString &child, const QList<history::GameRecord> &games, const QDate &today);

// What each state means, for the help.
QString statesText();

} // namespace progress
