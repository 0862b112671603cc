// The platform's services: stored-text encoding, the end of the program at the
// event boundary, the timer, the sound player, the random source.

#include "fakes.h"
#include "platform/codepage.h"
#include "platform/formtimer.h"
#include "platform/programend.h"
#include "platform/randomsource.h"
#include "platform/sound.h"
#include "platform/waveoutput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using platform::RuntimeError;

// Runs the platform services under Qt Test, where a slot ending in _data fills the rows that its
// namesake then runs through, once for each. The event-boundary and timer tests work on scripted
// dialogs, and a recording terminator lets control come back to the test after the program has
// "ended". The box tests open real Qt dialogs, which block their caller, so a single-shot timer
// armed beforehand inspects and closes each box from inside its own event loop. The sound tests
// can't hear anything and instead turn any Qt warning into a failure.
class TestServices : public QObject {
    Q_OBJECT

private slots:
    void storedTextKeepsWindows1252AndFallsBackToUtf8_data();
    void storedTextKeepsWindows1252AndFallsBackToUtf8();
    void storedTextReadsBothEncodings();

    void endProgramLeavesTheHandlerAndStopsAllLaterOnes();
    void endProgramTellingShowsItsBoxWithNoHandlerBehindIt();
    void aRuntimeErrorIsShownAndEndsWithFailure();

    void yesNoBoxSpeaksItalianWithNoPreselected();
    void boxesShowTheirTextsAsTyped_data();
    void boxesShowTheirTextsAsTyped();
    void timerHoldsItsTicksWhileABoxIsOpen();
    void soundPlayerIsSilentForAMissingOrBrokenFile();
    void soundPlayerIsSilentWithoutAWorkingModule_data();
    void soundPlayerIsSilentWithoutAWorkingModule();
    void randomValuesLieInTheUnitInterval();
};

void TestServices::storedTextKeepsWindows1252AndFallsBackToUtf8_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain ASCII") << u"Anna"_s << QByteArray("Anna");
    // A lone 0xf2 opens a UTF-8 sequence that never continues, so these bytes can't pass for UTF-8
    // and the single-byte form is unambiguous.
    QTest::newRow("accented letter in Windows-1252") << u"Niccolò"_s << QByteArray("Niccol\xf2");
    QTest::newRow("euro sign from the 0x80 row") << u"€"_s << QByteArray("\x80");
    QTest::newRow("Polish letter needs UTF-8") << u"Łucja"_s << QByteArray("\xc5\x81ucja");
    QTest::newRow("emoji needs UTF-8") << u"Leo 🦁"_s << QByteArray("Leo \xf0\x9f\xa6\x81");
    // These Windows-1252 bytes would read back as UTF-8 "é", so UTF-8 keeps them apart.
    QTest::newRow("Windows-1252 text that looks like UTF-8") << u"Ã©"_s << QByteArray("\xc3\x83\xc2\xa9");
    // In Windows-1252 the byte 0x85 is the ellipsis, so U+0085 has no byte of its own there. One
    // such character sends the whole text to UTF-8, the ò included.
    QTest::newRow("a C1 control Windows-1252 lacks") << u"Niccolò\u0085"_s << u"Niccolò\u0085"_s.toUtf8();
    // Reading drops one byte order mark, so a text that begins with one is stored with two.
    QTest::newRow("a zero-width no-break space first") << u"\uFEFFAnna"_s
                                                        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf" "Anna");
}

// Each row pins the exact stored bytes and also that they read back as the same text, so a change
// to one direction alone is caught.
void TestServices::storedTextKeepsWindows1252AndFallsBackToUtf8()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(platform::encodeStoredText(text), bytes);
    QCOMPARE(platform::decodeStoredText(bytes), text);
}

void TestServices::storedTextReadsBothEncodings()
{
    // A final 0xe8 is an unfinished UTF-8 sequence, so it is read as Windows-1252. On the next
    // line c3 a8 is valid UTF-8 and gives one è, not the two characters "Ã¨".
    QCOMPARE(platform::decodeStoredText("Jos\xe8"), u"Josè"_s);
    QCOMPARE(platform::decodeStoredText("Jos\xc3\xa8"), u"Josè"_s);
    // An unassigned Windows-1252 byte survives as the control of the same value.
    QCOMPARE(platform::decodeStoredText("\x81"), QString(QChar(0x81)));
    // U+0081 goes back to its single byte because Windows-1252 gives 0x81 to no other character,
    // unlike 0x85 in the rows above.
    QCOMPARE(platform::encodeStoredText(QString(QChar(0x81))), QByteArray("\x81"));
}

void TestServices::endProgramLeavesTheHandlerAndStopsAllLaterOnes()
{
    ScriptedDialogs dialogs;
    RecordingTerminator terminator;
    // The function turns a RuntimeError into the text of the box. None is thrown here, so its
    // empty answer is never shown.
    platform::EventGuard guard(dialogs, terminator, [](const RuntimeError &) { return QString(); });

    bool reachedAfterEnd = false;
    // endProgram has to unwind out of the handler: the line after it must not run, yet run()
    // itself returns so that the checks below are reached.
    guard.run([&] {
        platform::endProgram();
        reachedAfterEnd = true;
    });
    QVERIFY(!reachedAfterEnd);
    QCOMPARE(terminator.statuses, std::vector<int>{0});
    QVERIFY(guard.hasEnded());

    // Once ended, the guard skips a further handler and asks for no second termination, so the
    // count of statuses stays at 1.
    bool laterHandlerRan = false;
    guard.run([&] { laterHandlerRan = true; });
    QVERIFY(!laterHandlerRan);
    QCOMPARE(terminator.statuses.size(), 1u);
    QVERIFY(dialogs.shown().empty());
}

void TestServices::endProgramTellingShowsItsBoxWithNoHandlerBehindIt()
{
    ScriptedDialogs dialogs;
    RecordingTerminator terminator;
    platform::EventGuard guard(dialogs, terminator, [](const RuntimeError &) { return QString(); });
    bool ranBehindTheBox = false;
    // Runs a second handler on the same guard while the box is open, as an event arriving behind
    // it would. The guard must already refuse it, before the status has been recorded.
    dialogs.whileOpen = [&] { guard.run([&] { ranBehindTheBox = true; }); };

    guard.run([] { platform::endProgramTelling(u"why"_s, 3); });
    QCOMPARE(dialogs.prompts(), QStringList{u"why"_s});
    QVERIFY(!ranBehindTheBox);
    // A single 3 shows both that the caller's status is passed on and that the nested run added
    // none of its own.
    QCOMPARE(terminator.statuses, std::vector<int>{3});
    QVERIFY(guard.hasEnded());
}

void TestServices::aRuntimeErrorIsShownAndEndsWithFailure()
{
    ScriptedDialogs dialogs;
    RecordingTerminator terminator;
    platform::EventGuard guard(dialogs, terminator, [](const RuntimeError &error) {
        return u"failed: "_s + error.subject() + u" / "_s + error.reason();
    });
    // The exception must stop at the guard. If it left run(), the test would fail here instead of
    // finding the box and status 1 below.
    guard.run([] { throw RuntimeError(RuntimeError::Kind::File, u"/x/tavrec6.txt"_s, u"Permission denied"_s); });
    QCOMPARE(dialogs.prompts(), QStringList{u"failed: /x/tavrec6.txt / Permission denied"_s});
    QCOMPARE(dialogs.shown().front().title, u"Quorvella"_s);
    QCOMPARE(terminator.statuses, std::vector<int>{1});
}

void TestServices::yesNoBoxSpeaksItalianWithNoPreselected()
{
    // Has to outlive both boxes, since Qt looks up the button texts as it builds them. Its
    // destructor removes it from the application, so later tests run without it.
    QTranslator translator;
    QVERIFY(platform::installItalianButtonTexts(translator));
    platform::QtDialogs dialogs;
    QStringList buttons;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // messageBox() returns only when the box is closed, so the timer is armed before the call and
    // fires in the box's own event loop.
    QTimer::singleShot(50, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        icon = box->icon();
        // The ampersand that marks a button's access key is removed, so "&No" and "No" compare
        // alike.
        for (QAbstractButton *button : box->buttons())
            buttons << button->text().remove(u'&');
        // Enter takes the preselected button.
        QTest::keyClick(box, Qt::Key_Return);
    });
    QCOMPARE(dialogs.messageBox(u"Ancora?"_s, platform::kYesNoQuestionDefaultNo, u"Gara"_s),
             platform::kResultNo);
    // The order of the buttons depends on the platform's style, so they are sorted before the
    // comparison.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{u"No"_s, u"Sì"_s}));
    QCOMPARE(title, u"Gara"_s);
    QCOMPARE(icon, QMessageBox::Question);

    QString cancelText;
    QTimer::singleShot(50, [&] {
        auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        // QInputDialog has no list of its buttons as QMessageBox does, so they are searched for
        // among its children.
        for (auto *button : box->findChildren<QAbstractButton *>())
            if (button->text().remove(u'&') == u"Annulla"_s)
                cancelText = u"Annulla"_s;
        QTest::keyClicks(box->findChild<QLineEdit *>(), u"testo perso"_s);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    // Escape discards what was typed: the answer is empty and not "testo perso".
    QCOMPARE(dialogs.inputBox(u"Nome?"_s), QString());
    // No title was passed this time. The variable held "Gara" from the first box, so a match
    // proves that the second lambda ran.
    QCOMPARE(title, u"Quorvella"_s);
    QCOMPARE(cancelText, u"Annulla"_s);
}

// A name that looks like markup is shown as typed, the blanks at its end included.
void TestServices::boxesShowTheirTextsAsTyped_data()
{
    QTest::addColumn<bool>("inputBox");
    QTest::newRow("message box") << false;
    QTest::newRow("input box") << true;
}

void TestServices::boxesShowTheirTextsAsTyped()
{
    QFETCH(bool, inputBox);
    // As rich text this would lose its tags, turn &lt; into < and collapse the blanks. The blank
    // in front and the two at the end also reveal any trimming.
    const QString prompt = u" <b>Bo</b> &lt;3 vediamo se sei un vero campione  "_s;
    platform::QtDialogs dialogs;
    QList<Qt::TextFormat> showing; // the format of each label that shows the prompt
    QTimer::singleShot(50, [&] {
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box);
        for (QLabel *label : box->findChildren<QLabel *>())
            if (label->text() == prompt)
                showing << label->textFormat();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    if (inputBox)
        dialogs.inputBox(prompt);
    else
        dialogs.messageBox(prompt);
    // Exactly one label must hold the untouched prompt, and as plain text. A trimmed prompt gives
    // an empty list, and Qt's default AutoText gives another format.
    QCOMPARE(showing, QList<Qt::TextFormat>{Qt::PlainText});
}

void TestServices::timerHoldsItsTicksWhileABoxIsOpen()
{
    ScriptedDialogs dialogs;
    platform::FormTimer timer(dialogs, 20, nullptr);
    // Connected before the timer is enabled, so that the first tick can't be missed.
    QSignalSpy ticks(&timer, &platform::FormTimer::tick);
    timer.setEnabled(true);
    QVERIFY(ticks.wait(1000));

    // Starts at -1, so the comparison with 0 also fails if whileOpen was never called.
    int ticksWhileOpen = -1;
    dialogs.whileOpen = [&] {
        const qsizetype before = ticks.count();
        QTest::qWait(200); // about ten intervals with the box open
        ticksWhileOpen = int(ticks.count() - before);
    };
    dialogs.messageBox(u"pausa"_s);
    QCOMPARE(ticksWhileOpen, 0);
    QVERIFY(ticks.wait(1000)); // and it ticks again once the box is closed

    timer.setEnabled(false);
    // Counted after the timer is disabled. The 100 ms that follow would fit five intervals of 20
    // ms.
    const qsizetype stopped = ticks.count();
    QTest::qWait(100);
    QCOMPARE(ticks.count(), stopped);
}

void TestServices::soundPlayerIsSilentForAMissingOrBrokenFile()
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(u"broken.wav"_s);
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a wave file at all");
    // Closing flushes the text to disk, so the player finds a file with wrong contents and not an
    // empty one.
    file.close();

    // Holds until this test function ends: any warning from here on, background loading included,
    // fails the test.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    platform::QtSoundPlayer player{QStringLiteral(QUORVELLA_PROGRAM_DIR)};
    // The suoni directory doesn't exist here either. The second call checks that a repeated
    // failure is as quiet as the first.
    player.play(dir.filePath(u"suoni/missing.wav"_s));
    player.play(dir.filePath(u"suoni/missing.wav"_s));
    player.play(broken);
    QTest::qWait(200); // loading goes on in the background
    player.play(broken);

    // A good cue plays again and again, with or without an audio device, and never warns.
    const QString cue = QStringLiteral(QUORVELLA_SOURCE_DIR "/assets/suoni/Esatto.wav");
    player.preload(cue);
    for (int i = 0; i < 3; ++i) {
        player.play(cue);
        QTest::qWait(50);
    }
}

void TestServices::soundPlayerIsSilentWithoutAWorkingModule_data()
{
    QTest::addColumn<QByteArray>("module");
    // A null array means that no module file is written, while the "empty" row's QByteArray("") is
    // not null and gives a file of zero bytes.
    QTest::newRow("missing") << QByteArray();
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    QTest::newRow("not a library") << QByteArray("\x7f" "ELF but nothing after");
    QTest::newRow("empty") << QByteArray("");
    // A library that loads but makes no player: the test library itself.
    QFile library(QLibraryInfo::path(QLibraryInfo::LibrariesPath) + u"/libQt6Test.so.6"_s);
    QVERIFY(library.open(QIODevice::ReadOnly));
    QTest::newRow("without the function") << library.readAll();
}

void TestServices::soundPlayerIsSilentWithoutAWorkingModule()
{
    // A program directory with the cues but a missing or broken module.
    QFETCH(QByteArray, module);
    QTemporaryDir dir;
    // QFile::copy creates no directories, so suoni has to exist before the cue is copied into it.
    QVERIFY(QDir(dir.path()).mkpath(u"suoni"_s));
    QVERIFY(QFile::copy(QStringLiteral(QUORVELLA_SOURCE_DIR "/assets/suoni/Esatto.wav"),
                        dir.filePath(u"suoni/Esatto.wav"_s)));
    if (!module.isNull()) {
        // The file lives in this block alone, so it is flushed and closed before the player is
        // made.
        QFile file(dir.filePath(QString::fromUtf16(platform::kSoundModuleName)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(module);
    }
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    platform::QtSoundPlayer player{dir.path()};
    player.preloadCues();
    for (int i = 0; i < 3; ++i)
        player.play(platform::Cue::Right);
    player.play(platform::Cue::Wrong);
}

void TestServices::randomValuesLieInTheUnitInterval()
{
    platform::SystemRandomSource random;
    // The bounds start at the opposite ends of the interval, so the first values drawn move them
    // inwards to what was really seen.
    float low = 1.0f;
    float high = 0.0f;
    for (int i = 0; i < 100000; ++i) {
        const float value = random.next();
        QVERIFY(value >= 0.0f && value < 1.0f);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    // Catches a source that stays in range but covers only part of it. With 100000 even draws, the
    // chance that none falls below 0.001 is about e^-100, so this doesn't fail by luck.
    QVERIFY(low < 0.001f && high > 0.999f);

    // Two reseeds in quick succession still give different sequences.
    const auto threeAfterReseed = [&] {
        random.reseed();
        // Elements of a braced list are evaluated from left to right, so the vector keeps the
        // order in which the values were drawn.
        return std::vector<float>{random.next(), random.next(), random.next()};
    };
    const std::vector<float> first = threeAfterReseed();
    QVERIFY(threeAfterReseed() != first);
}

// QTEST_MAIN creates a QApplication, which the real boxes need.
QTEST_MAIN(TestServices)
#include "tst_services.moc"
