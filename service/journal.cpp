/*
 * Writes lines against a count that restarts with the first call made after the period has run
 * out, so the left-out total is told only then.
 */
#include "service/journal.h"

namespace service {

void Journal::say(const QByteArray &line, Clock::time_point now)
{
    if (now - m_periodStart >= m_period) {
        if (m_leftOut > 0)
            std::fprintf(m_out, "quorvella-referee: %ld more lines left out\n", m_leftOut);
        m_periodStart = now;
        m_lines = 0;
        m_leftOut = 0;
    }
    if (m_lines >= m_lineLimit) {
        ++m_leftOut;
        return;
    }
    ++m_lines;
    std::fprintf(m_out, "quorvella-referee: %s\n", line.constData());
    std::fflush(m_out);
}

} // namespace service
