// Draws the window at each moment of a scripted game into PNG files, one
// per moment, named after it. The same script drawn by an earlier build is
// what a sighted child saw before; tst_moments compares, pixel for pixel.
//
//     QT_QPA_PLATFORM=offscreen moments OUTPUT_DIR

#include "moments.h"

#include "gamefixture.h"
#include "platform/dialogs.h"
#include "platform/formtimer.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace moments {

void draw(const QString &directory, const std::function<void(const QString &)> &failed)
{
    // The caret shows steadily, so that a picture never catches it blinking.
    QApplication::setCursorFlashTime(0);
    GameFixture game;
    game.writeRecordFile(kScoreFile, "12\r\n");
    game.writeRecordFile(kNameFile, "Marco\r\n");
    game.start(u"Anna"_s, 4, 5);
    game.window->timer()->setEnabled(false); // ticks only where the script says
    game.window->showNormal();
    QApplication::processEvents();
    const auto shot = [&](const char *moment) {
        QApplication::processEvents();
        const QString path = QDir(directory).filePath(QString::fromLatin1(moment) + u".png"_s);
        if (!game.window->grab().save(path, "PNG"))
            failed(path);
    };
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    };
    shot("01-question");
    QTest::keyClicks(game.txtAnswer(), u"24"_s);
    shot("02-typed");
    key(Qt::Key_Return);
    shot("03-right");
    game.nextQuestionIs(7, 2);
    key(Qt::Key_Return);
    shot("04-next-question");
    QTest::keyClicks(game.txtAnswer(), u"41"_s);
    key(Qt::Key_Return);
    shot("05-wrong");
    key(Qt::Key_Tab);
    shot("06-tab-into-the-box");
    game.nextQuestionIs(3, 7);
    key(Qt::Key_Return);
    shot("07-question-in-the-focused-box");
    game.dialogs.answerMessage(platform::kResultNo);
    game.window->nextMenuClick();
    shot("08-after-no");
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    shot("09-tab-round");
    for (int tick = 0; tick < 61; ++tick)
        game.window->timer1Tick();
    shot("10-a-minute-later");
}

} // namespace moments
