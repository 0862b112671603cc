#include "clock/countdown.h"

#include "platform/runtime.h"
#include "quiz/gamestate.h"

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

} // namespace countdown
