#pragma once
// The figures in the words and colours of the view's tables and chart: the
// class (children down, facts across, who needs help first), one child's
// facts (or the class's per fact), and the points of one child's chart.

#include "figures/children.h"
#include "progress/wordstable.h"

#include <QDateTime>
#include <QList>

namespace progress {

// The class's columns: the child, the accuracy, the fluent facts, 6 × 0 …
// 6 × 9, and why to help. The rows in their first order: who needs help
// first.
QStringList classColumns();
inline constexpr int kClassFirstFactColumn = 3;
QList<WordsRow> classRows(const QList<figures::ChildFigures> &children);
// Who needs help first, by name and reason, in a sentence.
QString helpFirstText(const QList<figures::ChildFigures> &children);

// One child's facts, one a row: the fact, its state, the counts behind it.
QStringList factColumns();
QList<WordsRow> factRows(const figures::FactGrid &grid);
// The class per fact: how many children in each state.
QList<WordsRow> classFactRows(const QList<figures::ChildFigures> &children);

// One game of a child's chart: a short game is drawn apart and kept out of
// the lines; one of a doubtful date is left off the time axis.
struct ChartPoint {
    QDateTime when;
    double accuracy = 0; // per cent
    int right = 0;
    bool breve = false;
};
QList<ChartPoint> chartPoints(const figures::ChildFigures &child);
// The chart in words: the child's line, and the games left off the axis.
QString chartWords(const figures::ChildFigures &child);

// What each state means, for the help.
QString statesText();

} // namespace progress
