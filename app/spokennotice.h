#pragma once
// A notice for the ear alone. It goes to the speech server as urgent speech
// where there is one (platform/speechdispatcher.h): it starts at once and no
// key press of the player ends it. Without one it falls back on an empty
// widget that no one sees, exposed to assistive technology as a
// notification: each time it is shown with a text, a screen reader such as
// Orca says "notifica" and the text, after what it is saying.

#include <QString>
#include <QWidget>

namespace platform {
class UrgentSpeech;
}

class SpokenNotice final : public QWidget {
    Q_OBJECT

public:
    explicit SpokenNotice(QWidget *parent);

    // Where urgent speech goes; none (the default): the notification alone.
    void setUrgentSpeech(platform::UrgentSpeech *speech) { m_speech = speech; }

    // Urgent: through the speech server where there is one, else notify().
    // Whether the speech server took it.
    bool say(const QString &text);
    // Through the speech server alone: false, and nothing said, without one.
    bool sayUrgently(const QString &text);
    // To the screen reader alone, after what it is saying.
    void notify(const QString &text);
    // The last notification taken back: a window shown again would show it
    // again, and a reader say it as new.
    void withdraw();

    // Makes every SpokenNotice a notification to assistive technology; safe
    // to call more than once.
    static void exposeToScreenReaders();

private:
    platform::UrgentSpeech *m_speech = nullptr;
};
