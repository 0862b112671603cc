#pragma once
// The service's lines for the journal (its standard error): one line an
// event, and a bounded number of them, so that a flood of bad clients
// writes a count, not a line each.

#include <QByteArray>

#include <chrono>
#include <cstdio>

namespace service {

class Journal {
public:
    using Clock = std::chrono::steady_clock;

    // At most lineLimit lines each period; those beyond are counted and the
    // count said once the next period begins.
    explicit Journal(std::FILE *out = stderr, int lineLimit = 20, std::chrono::seconds period = std::chrono::seconds{60})
        : m_out(out), m_lineLimit(lineLimit), m_period(period)
    {
    }

    void say(const QByteArray &line, Clock::time_point now = Clock::now());

private:
    std::FILE *m_out;
    int m_lineLimit;
    std::chrono::seconds m_period;
    Clock::time_point m_periodStart{};
    int m_lines = 0;
    long m_leftOut = 0;
};

} // namespace service
