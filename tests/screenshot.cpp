// Draws the window in play into a PNG file for the README, offscreen and from
// a scripted game: Anna has just answered 6 x 4 right, Marco holds the record.
//
//     QT_QPA_PLATFORM=offscreen screenshot docs/screenshot.png

#include "gamefixture.h"
#include "platform/formtimer.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

class Screenshot : public QObject {
    Q_OBJECT

public:
    explicit Screenshot(QString path) : m_path(std::move(path)) {}

private slots:
    void drawTheWindowInPlay();

private:
    QString m_path;
};

void Screenshot::drawTheWindowInPlay()
{
    GameFixture game;
    // As the game itself stores them: one line each.
    game.writeRecordFile(kScoreFile, "12\r\n");
    game.writeRecordFile(kNameFile, "Marco\r\n");
    game.start(u"Anna"_s, 4, 5);
    game.window->timer()->setEnabled(false); // the clock stays at the full five minutes
    game.answer(u"24"_s);

    // The restored window has the designed size, whatever the screen.
    game.window->showNormal();
    QTRY_COMPARE(game.window->centralWidget()->size(), QSize(792, 554));
    QVERIFY2(game.window->grab().save(m_path, "PNG"), qPrintable(m_path));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    Screenshot tool(QString::fromLocal8Bit(argv[1]));
    return QTest::qExec(&tool, 1, argv);
}

#include "screenshot.moc"
