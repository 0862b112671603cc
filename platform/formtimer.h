#pragma once
// The window's one-second timer. Precise, so a five-minute game lasts five
// minutes of wall-clock time. Enabling it starts a full new interval. While a
// box of Dialogs is open it delivers no tick: the clock waits for the player.

#include <QObject>
#include <QTimer>

namespace platform {

class Dialogs;

class FormTimer final : public QObject {
    Q_OBJECT

public:
    FormTimer(const Dialogs &dialogs, int intervalMs, QObject *parent);

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_timer.isActive(); }

signals:
    void tick();

private:
    void onTimeout();

    const Dialogs &m_dialogs;
    QTimer m_timer;
};

} // namespace platform
