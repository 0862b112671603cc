/*
 * Shows the game's window and a plain ContentWindow one after the other in the same process, and
 * compares what each puts on the surface. The game runs on scripted dialogs, draws and clock up to
 * its first question, so its content is the same on every run. Each window is turned into sorted
 * text lines while it has the focus, and the two lists are then compared both ways. A line found
 * in one list alone is printed and makes the run return 1, as does an answer box that doesn't get
 * the focus in time.
 */
#include "contentcheck.h"

#include "app/formdesign.h"
#include "app/tavola.h"
#include "contentwindow.h"
#include "fakes.h"
#include "platform/system.h"
#include "probe.h"
#include "referee/localreferee.h"
#include "records/recordstore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// The conversion gives equal pixels equal bytes however the image was stored. At four bytes a
// pixel the rows have no padding, whose content could vary. Two missing pictures hash alike, so
// they count as equal.
QString imageHash(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(rgb.constBits(), rgb.sizeInBytes()), QCryptographicHash::Sha1)
            .toHex()
            .left(12));
}

// A widget's palette answers for its present state: a disabled control, or one in an inactive
// window, may give other colours. The alpha is kept in the name.
QString colour(const QWidget *w, QPalette::ColorRole role)
{
    return w->palette().color(role).name(QColor::HexArgb);
}

// One line for each thing a sighted player could tell apart, by control.
QStringList describe(const QMainWindow &window)
{
    QStringList lines{u"title=%1"_s.arg(window.windowTitle())};
    for (const QAction *action : window.menuBar()->actions())
        lines << u"menu=%1"_s.arg(action->text());
    const QWidget *surface = window.centralWidget();
    lines << u"surface=%1 cursor=%2"_s.arg(surface->objectName(), imageHash(surface->cursor().pixmap().toImage()));
    // Direct children only: a widget nested deeper gets no lines of its own.
    for (const QObject *child : surface->children()) {
        const auto *w = qobject_cast<const QWidget *>(child);
        if (!w)
            continue;
        // The name starts each of the control's lines, so a control matches only where both
        // windows give it the same object name.
        const QString n = w->objectName();
        const QRect g = w->geometry();
        QString kind = u"widget"_s;
        QString text;
        if (const auto *label = qobject_cast<const QLabel *>(w)) {
            kind = u"label"_s;
            text = label->text();
            lines << n + u" frame=%1 align=%2 indent=%3 picture=%4"_s.arg(label->frameStyle())
                             .arg(int(label->alignment()))
                             .arg(label->indent())
                             .arg(imageHash(label->pixmap().toImage()));
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
            kind = qobject_cast<const QToolButton *>(w) ? u"tool button"_s : u"push button"_s;
            text = button->text();
            // Both modes are rendered whatever the button's state now, so a difference in the icon
            // not on view is found too.
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
                lines << n + u" icon%1=%2"_s.arg(int(mode)).arg(imageHash(
                                 button->icon().pixmap(button->iconSize(), mode).toImage()));
        } else if (const auto *box = qobject_cast<const QLineEdit *>(w)) {
            kind = u"line edit"_s;
            text = box->text();
            lines << n + u" max=%1 focus=%2"_s.arg(box->maxLength()).arg(box->hasFocus());
        }
        lines << n + u" %1 at %2,%3 %4x%5 text=\"%6\""_s.arg(kind).arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).arg(text);
        // The font asked for and, in brackets, the family the system really found for it.
        lines << n + u" font=%1 (%2)"_s.arg(w->font().toString(), QFontInfo(w->font()).family());
        lines << n + u" colours=%1,%2,%3,%4,%5 filled=%6"_s
                         .arg(colour(w, QPalette::WindowText), colour(w, QPalette::Window),
                              colour(w, QPalette::Button), colour(w, QPalette::Text), colour(w, QPalette::Base))
                         .arg(w->autoFillBackground());
        lines << n + u" shown=%1 enabled=%2 tooltip=\"%3\" cursor=%4"_s.arg(w->isVisible())
                         .arg(w->isEnabled())
                         .arg(w->toolTip())
                         .arg(int(w->cursor().shape()));
    }
    // Children come in stacking order; sorting makes the result independent of it.
    lines.sort();
    return lines;
}

} // namespace

namespace bench {

int runContentCheck(int argc, char *argv[])
{
    const FullHdOffscreenScreen screen;
    QApplication app(argc, argv);
    formdesign::installFontSubstitutions();

    QTemporaryDir recordDir;
    FixedRecordDirectory directory{recordDir.path() + u'/'};
    records::FileRecordStore store{directory};
    ScriptedDialogs dialogs;
    // Queued before start(), which asks for the name while it runs.
    dialogs.answerInput(u"Anna"_s);
    ScriptedRandom random(questionDraws(3, 7));
    RecordingSound sound;
    RecordingTerminator terminator;
    RecordingHistory history;
    ManualClock clock;
    referee::LocalReferee referee{store, history, random, clock};
    Tavola game{{dialogs, sound, terminator, referee, platform::currentDateText}};
    game.start();
    auto *answer = game.findChild<QLineEdit *>(u"txtAnswer"_s);
    // The question is posed on the window's activation, so events must be processed before the box
    // can have the focus.
    if (!answer || !QTest::qWaitFor([&] { return answer->hasFocus(); }, 5000)) {
        std::fprintf(stderr, "content-check: the game posed no first question\n");
        return 1;
    }

    ContentWindow floor;
    floor.showMaximized();
    floor.activateWindow();
    if (!QTest::qWaitFor([&] { return floor.answerBox()->hasFocus(); }, 5000)) {
        std::fprintf(stderr, "content-check: the content floor's answer box never took the focus\n");
        return 1;
    }
    // Each described while it is the active window, its answer box focused.
    game.activateWindow();
    // Focus and active-window colours are part of the description, so the game must be active
    // again before it is described.
    const bool gameFocused = QTest::qWaitFor([&] { return answer->hasFocus(); }, 5000);
    const QStringList gameLines = describe(game);
    floor.activateWindow();
    const bool floorFocused = QTest::qWaitFor([&] { return floor.answerBox()->hasFocus(); }, 5000);
    const QStringList floorLines = describe(floor);
    if (!gameFocused || !floorFocused) {
        std::fprintf(stderr, "content-check: an answer box lost the focus\n");
        return 1;
    }

    // A changed value counts twice: a label 100 wide in the game and 120 in the floor gives one
    // line on each side, so differences becomes 2.
    int differences = 0;
    for (const QString &line : gameLines)
        if (!floorLines.contains(line)) {
            std::printf("game only:  %s\n", qPrintable(line));
            ++differences;
        }
    for (const QString &line : floorLines)
        if (!gameLines.contains(line)) {
            std::printf("floor only: %s\n", qPrintable(line));
            ++differences;
        }
    if (differences == 0)
        std::printf("content-check: the content floor shows what the game's window shows (%lld lines)\n",
                    static_cast<long long>(gameLines.size()));
    return differences == 0 ? 0 : 1;
}

} // namespace bench
