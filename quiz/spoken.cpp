/*
 * Builds the Italian sentences to be spoken, each from texts handed in, and joins them with
 * sentences(). Nothing is kept between calls.
 */
#include "quiz/spoken.h"

using namespace Qt::Literals::StringLiterals;

namespace spoken {

QString question(const QString &firstFactor, const QString &secondFactor)
{
    return u"%1 per %2"_s.arg(firstFactor, secondFactor);
}

QString rightVerdict()
{
    return u"Esatto!"_s;
}

QString wrongVerdict(const QString &product)
{
    return u"No, fa %1."_s.arg(product.trimmed());
}

QString counters(const QString &right, const QString &wrong, const QString &total)
{
    return u"Esatte %1, errate %2, totali %3."_s.arg(right.trimmed(), wrong.trimmed(), total.trimmed());
}

QString record(const QString &storedScore, const QString &storedHolder)
{
    // simplified() also turns inner line breaks into single spaces, so a record of blanks alone
    // counts as empty.
    const QString score = storedScore.simplified();
    if (score.isEmpty())
        return u"Non c'è ancora un record."_s;
    const QString holder = storedHolder.simplified();
    // The singular is chosen by comparing text: "1" gives "1 punto", while "01" would give "01
    // punti".
    const QString points = score == u"1" ? u"1 punto"_s : score + u" punti"_s;
    return holder.isEmpty() ? u"Il record è di %1."_s.arg(points)
                            : u"Il record è di %1 con %2."_s.arg(holder, points);
}

QString sentences(const QStringList &parts)
{
    QString read;
    for (const QString &part : parts) {
        const QString sentence = part.trimmed();
        if (sentence.isEmpty())
            continue;
        // "6 per 7" then "Esatto!" reads "6 per 7. Esatto!"; the last part gets no full stop
        // added.
        if (!read.isEmpty())
            read += QStringView(u".!?").contains(read.back()) ? u" "_s : u". "_s;
        read += sentence;
    }
    return read;
}

} // namespace spoken
