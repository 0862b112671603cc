#include "quiz/spoken.h"

using namespace Qt::Literals::StringLiterals;

namespace spoken {

QString question(const QString &firstFactor, const QString &secondFactor)
{
    return u"Quanto fa %1 per %2?"_s.arg(firstFactor, secondFactor);
}

QString rightVerdict(const QString &playerName)
{
    const QString name = playerName.simplified();
    return name.isEmpty() ? u"Esatto! Sei forte!"_s : u"Esatto! %1 sei forte!"_s.arg(name);
}

QString wrongVerdict(const QString &firstFactor, const QString &secondFactor, const QString &product)
{
    return u"Sbagliato! %1 per %2 fa %3."_s.arg(firstFactor, secondFactor, product);
}

QString counters(const QString &right, const QString &wrong, const QString &total)
{
    return u"Esatte %1, errate %2, totali %3."_s.arg(right.trimmed(), wrong.trimmed(), total.trimmed());
}

QString sentences(const QStringList &parts)
{
    QString read;
    for (const QString &part : parts) {
        const QString sentence = part.trimmed();
        if (sentence.isEmpty())
            continue;
        if (!read.isEmpty())
            read += QStringView(u".!?").contains(read.back()) ? u" "_s : u". "_s;
        read += sentence;
    }
    return read;
}

} // namespace spoken
