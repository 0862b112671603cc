#pragma once
// Inside the figures: the games in the figures' order (games.h) as
// pointers into the list they were handed, each with its date's mark, so
// that a large history is neither copied nor its dates worked out twice.

#include "figures/facts.h"
#include "figures/games.h"

#include <QList>

namespace figures::placed {

struct Placed {
    const history::GameRecord *game = nullptr;
    DateMark mark = DateMark::Trusted;
};

// Games with no answer left out; the pointers live as long as the games.
QList<Placed> inOrder(const QList<const history::GameRecord *> &games, const QDate &today);
QList<const history::GameRecord *> pointersTo(const QList<history::GameRecord> &games);

FactGrid gridOf(const QList<Placed> &ordered);

} // namespace figures::placed
