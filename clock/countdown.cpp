#include "clock/countdown.h"

#include "platform/runtime.h"
#include "quiz/gamestate.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace countdown {

void resetFields(GameState &state)
{
    state.clockHours = 0;
    state.clockMinutes = 5;
    state.clockSeconds = 0.0f;
    state.secondsLeft = 300;
}

QString clockText(const GameState &state)
{
    using platform::formatNumber;
    return formatNumber(state.clockHours, u"00") + u':' + formatNumber(state.clockMinutes, u"00")
        + u':' + formatNumber(state.clockSeconds, u"00");
}

bool isTimeUp(QStringView display)
{
    return display == QStringView(kTimeUpText);
}

void advance(GameState &state)
{
    if (state.clockSeconds == 0.0f) {
        if (state.clockMinutes > 0) {
            state.clockSeconds = 60.0f;
            state.clockMinutes = platform::subtract16(state.clockMinutes, 1);
        } else if (state.clockHours <= 0) {
            state.clockHours = 0;
            state.clockMinutes = 0;
        } else {
            state.clockMinutes = 59;
            state.clockHours = platform::subtract16(state.clockHours, 1);
            state.clockSeconds = 60.0f;
        }
    }
    state.clockSeconds -= 1.0f;
    state.secondsLeft = platform::subtract16(state.secondsLeft, 1);
}

QString spokenTimeLeft(const GameState &state)
{
    const auto amount = [](int count, const QString &one, const QString &many) {
        return u"%1 %2"_s.arg(count).arg(count == 1 ? one : many);
    };
    const int seconds = int(state.clockSeconds);
    QStringList parts;
    if (state.clockHours > 0)
        parts << amount(state.clockHours, u"ora"_s, u"ore"_s);
    if (state.clockMinutes > 0)
        parts << amount(state.clockMinutes, u"minuto"_s, u"minuti"_s);
    if (seconds > 0 || parts.isEmpty())
        parts << amount(seconds, u"secondo"_s, u"secondi"_s);
    return u"Tempo restante: "_s + parts.join(u" e "_s) + u'.';
}

std::optional<QString> warningFor(QStringView display)
{
    if (display == u"00:01:00")
        return u"Attenzione, manca un minuto!"_s;
    if (display == u"00:00:10")
        return u"Attenzione, mancano dieci secondi!"_s;
    return std::nullopt;
}

} // namespace countdown
