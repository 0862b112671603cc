/*
 * Turns the children's figures into table rows, chart points and sentences, keeping no state
 * between calls. Each cell carries what is shown and, where it differs, what is spoken and what it
 * sorts by; said() builds the plain ones and factCell() the coloured ones. lookOf() alone decides
 * a state's short label, colours and rank, so the class table, the fact table and the help text
 * agree. chartPoints() and chartWords() apply the same date test, so the games missing from the
 * chart are the ones the words count.
 */
#include "progress/gridwords.h"

using namespace Qt::Literals::StringLiterals;

namespace progress {

namespace {

struct StateLook {
    const char16_t *shown; // short, so that ten columns fit at 1366 pixels
    QColor background;
    QColor foreground;
    int worstFirst; // the sort key: the facts to practise first
};

// The ranks put wrong facts (0) before slow (1), never asked (2) and fluent (3) in an ascending
// sort. NotAsked leaves the switch for the last return, which also serves a value outside the
// enum.
StateLook lookOf(figures::FactState state)
{
    switch (state) {
    case figures::FactState::Fluent:
        return {u"fluente", QColor(46, 125, 50), Qt::white, 3};
    case figures::FactState::RightButSlow:
        return {u"lenta", QColor(255, 213, 79), Qt::black, 1};
    case figures::FactState::StillWrong:
        return {u"sbagliata", QColor(198, 40, 40), Qt::white, 0};
    case figures::FactState::NotAsked:
        break;
    }
    return {u"mai chiesta", QColor(224, 224, 224), Qt::black, 2};
}

// Colours and detail keep WordsCell's defaults; a caller that wants them sets them on the result.
WordsCell said(const QString &shown, const QString &spoken = {}, const QVariant &sortKey = {})
{
    WordsCell cell;
    cell.shown = shown;
    cell.spoken = spoken;
    cell.sortKey = sortKey;
    return cell;
}

// A row of the class is read whole when the row changes: each fact says its
// state, and its counts on demand.
WordsCell factCell(const figures::FactFigure &fact, const QString &shown)
{
    const StateLook look = lookOf(fact.state);
    // The shown text is the caller's, since the class table has room only for the short label. The
    // sort key is the rank, as by the alphabet "fluente" would come before "sbagliata".
    WordsCell cell = said(shown, u"6 per %1: %2"_s.arg(fact.factor).arg(figures::factStateText(fact.state)),
                          look.worstFirst);
    cell.detail = figures::factFigureText(fact);
    cell.background = look.background;
    cell.foreground = look.foreground;
    return cell;
}

QString factName(int factor)
{
    return u"6 × %1"_s.arg(factor);
}

} // namespace

// Three columns stand before 6 × 0, which is what kClassFirstFactColumn says: a column added or
// removed there changes that constant and the cells of classRows too.
QStringList classColumns()
{
    QStringList columns{u"Bambino"_s, u"Precisione"_s, u"Fluenti"_s};
    for (int factor = 0; factor < figures::kFactCount; ++factor)
        columns.append(factName(factor));
    columns.append(u"Aiuto"_s);
    return columns;
}

// Rows keep the order of the children given, so putting those who need help first is up to the
// list. Cells are appended in the order of classColumns.
QList<WordsRow> classRows(const QList<figures::ChildFigures> &children)
{
    QList<WordsRow> rows;
    for (const figures::ChildFigures &child : children) {
        WordsRow row;
        row.header = figures::shownName(child.name);
        row.marked = child.needsHelp();
        row.cells.append(said(row.header, {}, row.header.toLower()));
        // Without a recent accuracy the key is -1, so the child sorts below one with 0%.
        if (child.recentAccuracy)
            row.cells.append(said(u"%1%"_s.arg(*child.recentAccuracy),
                                  u"precisione %1 per cento nelle ultime partite complete"_s.arg(*child.recentAccuracy),
                                  *child.recentAccuracy));
        else
            row.cells.append(said(u"—"_s, u"nessuna partita completa"_s, -1));
        const int fluent = child.grid.fluentCount();
        // Sorted by the number, since as text "10 su 10" would come before "9 su 10".
        row.cells.append(said(u"%1 su %2"_s.arg(fluent).arg(figures::kFactCount),
                              u"%1 tabelline fluenti su %2"_s.arg(fluent).arg(figures::kFactCount), fluent));
        // Cells follow the grid's own order, which has to run by factor from 0: nothing here
        // matches a fact to its column.
        for (const figures::FactFigure &fact : child.grid.facts)
            row.cells.append(factCell(fact, QString::fromUtf16(lookOf(fact.state).shown)));
        const QString help = figures::helpText(child);
        // Key 0 with a reason and 1 without, so an ascending sort brings up the children to help.
        WordsCell why = said(help.isEmpty() ? u"—"_s : help, help.isEmpty() ? u"non ha bisogno di aiuto"_s : help,
                             help.isEmpty() ? 1 : 0);
        if (!help.isEmpty())
            why.background = QColor(255, 224, 178);
        row.cells.append(why);
        rows.append(row);
    }
    return rows;
}

QString helpFirstText(const QList<figures::ChildFigures> &children)
{
    QStringList needing;
    for (const figures::ChildFigures &child : children) {
        // Keeps what follows the first ": " of the help text, less its last character: "Aiuto:
        // sbaglia 6 × 7." would leave "sbaglia 6 × 7" for the brackets. The text must therefore
        // have that separator, with words after it.
        if (child.needsHelp())
            needing.append(figures::shownName(child.name) + u" ("_s + figures::helpText(child).section(u": "_s, 1)
                               .chopped(1) + u')');
    }
    if (needing.isEmpty())
        return u"Nessuno ha bisogno di aiuto per ora."_s;
    return u"Da aiutare prima: "_s + needing.join(u"; "_s) + u'.';
}

QStringList factColumns()
{
    return {u"Tabellina"_s, u"Stato"_s, u"Le prove"_s};
}

QList<WordsRow> factRows(const figures::FactGrid &grid)
{
    QList<WordsRow> rows;
    for (const figures::FactFigure &fact : grid.facts) {
        const QString name = factName(fact.factor);
        const QString counts = figures::factFigureText(fact);
        // Drops the part before the first "; ", as the state has a column of its own. With no "; "
        // nothing is left, and the cell says there were no tries.
        const QString tries = counts.section(u"; "_s, 1);
        rows.append({name, false,
                     {said(name, u"6 per %1"_s.arg(fact.factor)), factCell(fact, figures::factStateText(fact.state)),
                      said(tries.isEmpty() ? u"nessuna prova"_s : tries)}});
    }
    return rows;
}

QList<WordsRow> classFactRows(const QList<figures::ChildFigures> &children)
{
    constexpr figures::FactState kStates[] = {figures::FactState::Fluent, figures::FactState::RightButSlow,
                                              figures::FactState::StillWrong, figures::FactState::NotAsked};
    QList<WordsRow> rows;
    for (const figures::ClassFact &fact : figures::classFacts(children)) {
        const QString name = factName(fact.factor);
        QStringList counts;
        for (const figures::FactState state : kStates) {
            // The state's numeric value is the subscript, so the enum and this array go together;
            // kStates sets only the order of the words. A state with no children is left out:
            // counts of 12, 0, 3 and 0 give two parts.
            if (const int many = fact.children[size_t(state)])
                counts.append(u"%1: %2"_s.arg(figures::factStateText(state)).arg(many));
        }
        const QString text = counts.isEmpty() ? u"nessun bambino"_s : u"bambini "_s + counts.join(u", "_s);
        // The empty third cell keeps the row as wide as factColumns.
        rows.append({name, false, {said(name, u"6 per %1"_s.arg(fact.factor)), said(text), said({})}});
    }
    return rows;
}

QList<ChartPoint> chartPoints(const figures::ChildFigures &child)
{
    QList<ChartPoint> points;
    for (const figures::GamePoint &game : child.games) {
        if (game.dateMark != figures::DateMark::Trusted)
            continue;
        points.append({game.at, double(game.accuracy.value_or(0)), game.right, game.kind == figures::GameKind::Short});
    }
    // The points must run forward in time; games with the same start keep the order they had.
    std::stable_sort(points.begin(), points.end(),
                     [](const ChartPoint &a, const ChartPoint &b) { return a.when < b.when; });
    return points;
}

QString chartWords(const figures::ChildFigures &child)
{
    QString text = figures::childText(child);
    const auto doubtful = std::count_if(child.games.cbegin(), child.games.cend(), [](const figures::GamePoint &game) {
        return game.dateMark != figures::DateMark::Trusted;
    });
    if (doubtful == 1)
        text += u" Una partita ha una data sbagliata: non è nel grafico."_s;
    else if (doubtful > 1)
        text += u" %1 partite hanno una data sbagliata: non sono nel grafico."_s.arg(doubtful);
    return text;
}

QString statesText()
{
    QStringList lines;
    for (const figures::FactState state : {figures::FactState::Fluent, figures::FactState::RightButSlow,
                                           figures::FactState::StillWrong, figures::FactState::NotAsked}) {
        QString line = QString::fromUtf16(lookOf(state).shown);
        if (line != figures::factStateText(state))
            line = figures::factStateText(state) + u" (\u00AB"_s + line + u"\u00BB)"_s;
        lines.append(line);
    }
    // The explanations go by position, so they rely on the order of the states in the loop above.
    // The seconds, the tries and the colour names are plain words here: a change to lookOf's
    // colours or to the rule behind a state has to be made here as well.
    lines[0] += u": giusta entro 3 secondi in ognuna delle ultime tre prove, in verde;"_s;
    lines[1] += u": giusta, ma non sempre entro 3 secondi o non ancora tre volte, in giallo;"_s;
    lines[2] += u": sbagliata in una delle ultime tre prove, in rosso;"_s;
    lines[3] += u": non ancora chiesta, in grigio."_s;
    return lines.join(u'\n');
}

} // namespace progress
