/*
 * Steps a countdown value by one second and renders it as display digits, Italian words and two
 * timed warnings, each tick yielding a new Clock and leaving the old one unchanged.
 */
#include "clock/countdown.h"

#include "platform/numbers.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace countdown {

Clock Clock::advanced() const
{
    using platform::subtract16;
    qint16 hours = m_hours;
    qint16 minutes = m_minutes;
    qint16 seconds = m_seconds;
    if (seconds == 0) {
        if (minutes > 0) {
            // 60 rather than 59, since the return below takes one off in every case: 00:05:00
            // becomes 4 minutes and 60 seconds, then 00:04:59.
            seconds = 60;
            minutes = subtract16(minutes, 1);
        } else if (hours <= 0) {
            hours = 0;
            minutes = 0;
        } else {
            minutes = 59;
            hours = subtract16(hours, 1);
            seconds = 60;
        }
    }
    return Clock(hours, minutes, subtract16(seconds, 1), subtract16(m_budget, 1));
}

QString Clock::text() const
{
    using platform::formatNumber;
    return formatNumber(m_hours, u"00") + u':' + formatNumber(m_minutes, u"00") + u':'
        + formatNumber(m_seconds, u"00");
}

QString Clock::spokenTimeLeft() const
{
    const auto amount = [](int count, const QString &one, const QString &many) {
        return u"%1 %2"_s.arg(count).arg(count == 1 ? one : many);
    };
    QStringList parts;
    if (m_hours > 0)
        parts << amount(m_hours, u"ora"_s, u"ore"_s);
    if (m_minutes > 0)
        parts << amount(m_minutes, u"minuto"_s, u"minuti"_s);
    // Zero seconds are named only when nothing else is: 00:00:00 gives "0 secondi", while 00:02:00
    // gives just "2 minuti".
    if (m_seconds > 0 || parts.isEmpty())
        parts << amount(m_seconds, u"secondo"_s, u"secondi"_s);
    return u"Tempo restante: "_s + parts.join(u" e "_s) + u'.';
}

std::optional<QString> warningFor(QStringView display)
{
    // Only an exact match counts, so 00:00:59 gives no warning.
    if (display == u"00:01:00")
        return u"Attenzione, manca un minuto!"_s;
    if (display == u"00:00:10")
        return u"Attenzione, mancano dieci secondi!"_s;
    return std::nullopt;
}

} // namespace countdown
