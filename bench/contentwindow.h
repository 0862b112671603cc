#pragma once
// The game's window as a plain Qt Widgets program shows it at the first
// question, with nothing of the game: the same menu bar, the same controls
// with the same names, places, captions, fonts, colours and pictures, the
// background's bands in the colours of one question, and a clock label that
// counts down. Only Qt's own widgets, built from the window's own table of
// controls (app/formtable.h); `quorvella_bench content-check` compares the
// result with the game's window.

#include <QMainWindow>
#include <QString>

class QLabel;
class QLineEdit;

namespace bench {

// What the game's window shows at its first question, for a player who
// typed this name, with no stored record.
struct ContentTexts {
    QString playerName = QStringLiteral("Anna");
    QString secondFactor = QStringLiteral("7");
    QString clock = QStringLiteral("00:05:00");
    int stripeTint = 3;
};

class ContentWindow final : public QMainWindow {
public:
    explicit ContentWindow(const ContentTexts &texts = {});

    QWidget *surface() const { return m_surface; }
    QLineEdit *answerBox() const { return m_answer; }
    // One second off the clock label, as a plain program writes a countdown.
    void countDown();

private:
    QWidget *m_surface = nullptr;
    QLineEdit *m_answer = nullptr;
    QLabel *m_clock = nullptr;
    int m_secondsLeft = 300;
};

// The font stand-ins of the design's families, as any program may set them.
void installContentFonts();

} // namespace bench
