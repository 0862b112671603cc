// What a child, a sibling or a broken disk can bring to the game: odd names,
// a score file that is no score, record files that go away in mid-game, text
// pasted into the answer box and Enter held down. Each ends in a clear outcome
// and loses no record.

#include "gamefixture.h"
#include "platform/posixfiles.h"
#include "records/recordstore.h"

#include <QApplication>
#include <QByteArrayList>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// False, and nothing done, when no question is on screen.
[[nodiscard]] bool answerRightAndExit(GameFixture &game)
{
    const std::optional<QString> product = game.rightAnswer();
    if (!product)
        return false;
    game.answer(*product);
    QTest::mouseClick(game.button("cmdExit"), Qt::LeftButton);
    return true;
}

// Takes the route of a user's paste, clipboard first, so that the answer box applies its own rule
// to the text. What the box holds afterwards may differ from the text given here.
void paste(GameFixture &game, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    game.txtAnswer()->paste();
}

// A held key as the window system delivers it: release and press again,
// about thirty times a second, each pair with one timestamp. Qt marks them as
// auto-repeat when it finds the pair queued together, and not always.
void holdEnter(int milliseconds, bool markedAsRepeat)
{
    QElapsedTimer held;
    held.start();
    // X server time, in milliseconds; any time not 0.
    quint64 now = 1000;
    while (held.elapsed() < milliseconds) {
        // One step for both events below: a release and the press after it carry the same time,
        // and that is how a repeat can be known when it is not marked.
        now += 33;
        for (QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
            QKeyEvent repeat(type, Qt::Key_Return, Qt::NoModifier, u"\r"_s, markedAsRepeat);
            repeat.setTimestamp(now);
            // The focus widget is looked up anew for each event, because the event before may have
            // moved the focus, as when a verdict replaces the question.
            QApplication::sendEvent(QApplication::focusWidget(), &repeat);
        }
        // Runs the event loop between pairs, so that timers and queued events take their turn as
        // they would in play. A hold of 1000 ms makes about thirty pairs.
        QTest::qWait(33);
    }
    // The real end of the hold: a release with no press after it, unmarked and without a timestamp
    // of its own.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, u"\r"_s, false);
    QApplication::sendEvent(QApplication::focusWidget(), &release);
}

// The record's caption as another codec reads Windows-1252: ICU's, which
// reads its five unassigned bytes as the C1 controls too.
QString windows1252(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1252");
    const QString text = decoder(bytes);
    return decoder.isValid() && !decoder.hasError() ? text : u"(no Windows-1252 decoder)"_s;
}

// Lists what an unfinished store would leave behind in the directory; an empty list means that
// nothing is left. Both patterns begin with a dot, so without QDir::Hidden the list would be empty
// whatever is there.
QStringList leftoverTemporaries(const QString &dir)
{
    return QDir(dir).entryList({u".*.new"_s, u".tavrec6.journal"_s}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

class TestBadInput : public QObject {
    Q_OBJECT

private slots:
    void namesAreShownAndStoredBackUnchanged_data();
    void namesAreShownAndStoredBackUnchanged();
    void aNameTheRefereeRefusesIsAskedForAgain_data();
    void aNameTheRefereeRefusesIsAskedForAgain();
    void aScoreFileOfAnyBytesStartsTheGame_data();
    void aScoreFileOfAnyBytesStartsTheGame();
    void aDirectoryInPlaceOfARecordFileStopsTheStart_data();
    void aDirectoryInPlaceOfARecordFileStopsTheStart();
    void oddRecordFilesEndInABoxOrAWindow_data();
    void oddRecordFilesEndInABoxOrAWindow();
    void aLockHeldByAReadOnlyUserFreezesNothing();
    void theOldScoreIsBackBeforeTheErrorBox();
    void recordFilesLostDuringTheGame_data();
    void recordFilesLostDuringTheGame();
    void pastedTextIsJudgedAsTyped_data();
    void pastedTextIsJudgedAsTyped();
    void anyFourPastedCharactersGiveOneVerdict();
    void holdingEnterForASecondAnswersOnceAndSkipsNothing_data();
    void holdingEnterForASecondAnswersOnceAndSkipsNothing();
};

void TestBadInput::namesAreShownAndStoredBackUnchanged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("stored");
    QString longName;
    while (longName.size() < 10000)
        longName += u"Maria Bea "_s;
    QTest::newRow("ten thousand characters") << longName << longName.toLatin1();
    QTest::newRow("emoji, a skin tone and a family") << u"Zoë 👧🏽👨‍👩‍👧"_s << u"Zoë 👧🏽👨‍👩‍👧"_s.toUtf8();
    QTest::newRow("right-to-left Arabic") << u"سارة"_s << u"سارة"_s.toUtf8();
    QTest::newRow("Hebrew with Latin digits") << u"דנה 2B"_s << u"דנה 2B"_s.toUtf8();
    // Which bytes a name is stored as is platform::encodeStoredText's table;
    // one of them here, through the window and the store.
    QTest::newRow("a Windows-1252 letter") << u"Niccolò"_s << QByteArray("Niccol\xf2");
}

void TestBadInput::namesAreShownAndStoredBackUnchanged()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, stored);
    {
        GameFixture game;
        game.start(name);
        QCOMPARE(game.dialogs.shown()[1].prompt, u" "_s + name + u" vediamo se sei un vero campione  "_s);
        QCOMPARE(game.caption("lblnome1"), name);
        const std::optional<QString> product = game.rightAnswer();
        QVERIFY2(product, "no question on screen");
        game.answer(*product);
        QCOMPARE(game.caption("lblMessage"), u"Esatto! "_s + name + u" sei forte!"_s);
        QTest::mouseClick(game.button("cmdExit"), Qt::LeftButton);
        QCOMPARE(game.terminator.statuses, std::vector<int>{0});
        QCOMPARE(game.recordFileBytes(kNameFile), stored + "\r\n");
        QCOMPARE(game.recordFileBytes(kScoreFile), QByteArray("1\r\n"));
    }
    // The next player sees the holder's name as it was typed.
    GameFixture next;
    next.writeRecordFile(kScoreFile, "1\r\n");
    next.writeRecordFile(kNameFile, stored + "\r\n");
    next.start();
    QCOMPARE(next.caption("lblnome"), name + u"\r\n"_s);
}

// The referee records no name the name box would not give: a pasted line
// break or control character could forge a line of the history or the
// record file. The player is told and asked again; a holder of such a name
// stored before is still shown as stored.
void TestBadInput::aNameTheRefereeRefusesIsAskedForAgain_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("a tab") << u"Anna\tBea"_s << QByteArray("Anna\tBea");
    QTest::newRow("control characters") << u"\x01\a\x1b[31m\x7f"_s << QByteArray("\x01\a\x1b[31m\x7f");
    QTest::newRow("a line break inside") << u"Anna\r\nBea"_s << QByteArray("Anna\r\nBea");
}

void TestBadInput::aNameTheRefereeRefusesIsAskedForAgain()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, stored);
    GameFixture game;
    game.writeRecordFile(kScoreFile, "0\r\n");
    game.writeRecordFile(kNameFile, stored + "\r\n");
    game.dialogs.answerInput(name);
    game.start(u"Bea"_s);
    QCOMPARE(game.dialogs.prompts(),
             (QStringList{u"Come ti chiami?"_s, referee::refusalText(referee::Refusal::BadName), u"Come ti chiami?"_s,
                          u" Bea vediamo se sei un vero campione  "_s}));
    QCOMPARE(game.caption("lblnome"), name + u"\r\n"_s);
    QCOMPARE(game.caption("lblnome1"), u"Bea"_s);
    QVERIFY(answerRightAndExit(game));
    QCOMPARE(game.terminator.statuses, std::vector<int>{0});
    QCOMPARE(game.recordFileBytes(kNameFile), QByteArray("Bea\r\n"));
    QCOMPARE(game.history.kept.size(), 1u);
    QCOMPARE(game.history.kept.front().player, u"Bea"_s);
}

void TestBadInput::aScoreFileOfAnyBytesStartsTheGame_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("shown"); // the record's caption
    QTest::addColumn<bool>("beatenByOne");
    QRandomGenerator bytes(7);
    QByteArray garbage(4096, '\0');
    for (char &c : garbage)
        c = char(bytes.bounded(256));
    garbage[0] = '\xff'; // never UTF-8
    constexpr int kMegabytes = 3 << 20;
    constexpr int kShownBytes = 64 << 10;
    QTest::newRow("binary garbage counts 0") << garbage << windows1252(garbage) << true;
    QTest::newRow("NUL bytes count 0") << QByteArray(64, '\0') << QString(64, QChar(0)) << true;
    QTest::newRow("garbage after a number counts the number")
        << "37" + garbage << u"37"_s + windows1252(garbage) << false;
    QTest::newRow("a text editor's byte order mark, not shown")
        << QByteArray("\xef\xbb\xbf" "12\r\n") << u"12\r\n"_s << false;
    QTest::newRow("megabytes after a number")
        << "12\r\n" + QByteArray(kMegabytes, 'x') << u"12\r\n"_s + QString(kShownBytes - 4, u'x') << false;
    // Too large for any score: whoever wrote it keeps the record.
    QTest::newRow("megabytes of digits") << QByteArray(kMegabytes, '9') << QString(kShownBytes, u'9') << false;
}

void TestBadInput::aScoreFileOfAnyBytesStartsTheGame()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, shown);
    QFETCH(bool, beatenByOne);
    GameFixture game;
    game.writeRecordFile(kScoreFile, content);
    game.writeRecordFile(kNameFile, "Leo\r\n");
    game.start(u"Anna"_s);
    QVERIFY(game.terminator.statuses.empty());
    // The record is shown as it is stored, whatever it holds, up to the first 64 KiB.
    QCOMPARE(game.caption("lblpunti"), shown);

    QVERIFY(answerRightAndExit(game));
    QCOMPARE(game.terminator.statuses, std::vector<int>{0});
    QCOMPARE(game.recordFileBytes(kScoreFile), beatenByOne ? QByteArray("1\r\n") : content);
    QCOMPARE(game.recordFileBytes(kNameFile), beatenByOne ? QByteArray("Anna\r\n") : QByteArray("Leo\r\n"));
}

void TestBadInput::aDirectoryInPlaceOfARecordFileStopsTheStart_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("other");
    QTest::newRow("in place of the score file") << kScoreFile << kNameFile;
    QTest::newRow("in place of the name file") << kNameFile << kScoreFile;
}

void TestBadInput::aDirectoryInPlaceOfARecordFileStopsTheStart()
{
    QFETCH(QString, directory);
    QFETCH(QString, other);
    GameFixture game;
    QVERIFY(QDir().mkdir(game.recordFile(directory)));
    game.writeRecordFile(other, "7\r\n");
    // The name is supplied beforehand, because start() asks for it while it runs.
    game.dialogs.answerInput(u"Anna"_s);
    game.window->start();

    QCOMPARE(game.terminator.statuses, std::vector<int>{1});
    QVERIFY(!game.window->isVisible());
    // The error is the last box; others may have come before it.
    const QString error = game.dialogs.shown().back().prompt;
    QVERIFY2(error.startsWith(u"Errore con il file "_s + game.recordFile(directory)), qPrintable(error));
    // A start that fails must change nothing: the directory is still a directory, and the other
    // record file has its old bytes.
    QVERIFY(QFileInfo(game.recordFile(directory)).isDir());
    QCOMPARE(game.recordFileBytes(other), QByteArray("7\r\n"));
}

// Start-up with something other than a small file in place of a record file
// ends in a box naming the file, or in the window, well within 6 seconds.
void TestBadInput::oddRecordFilesEndInABoxOrAWindow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("FIFO as the score file") << u"fifo"_s << kScoreFile;
    QTest::newRow("FIFO as the name file") << u"fifo"_s << kNameFile;
    // The two kinds of FIFO block at different points. With no writer, a plain open for reading
    // waits; with a writer that sends nothing, the open succeeds and a plain read waits.
    QTest::newRow("FIFO another program holds open") << u"open fifo"_s << kScoreFile;
    QTest::newRow("socket as the score file") << u"socket"_s << kScoreFile;
    QTest::newRow("1 GiB sparse score file") << u"sparse"_s << kScoreFile;
}

void TestBadInput::oddRecordFilesEndInABoxOrAWindow()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    GameFixture game;
    const QByteArray path = QFile::encodeName(game.recordFile(file));
    // Declared outside the branches so that the FIFO or socket stays open until the test ends.
    platform::Descriptor held;
    // Matches "fifo" and "open fifo" alike; the second one is then opened as well.
    if (kind.endsWith(u"fifo"_s)) {
        QCOMPARE(::mkfifo(path.constData(), 0664), 0);
        // On Linux, opening a FIFO with O_RDWR succeeds at once without a partner and makes this
        // process reader and writer in one.
        if (kind == u"open fifo"_s)
            held = platform::Descriptor(::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    } else if (kind == u"socket"_s) {
        held = platform::Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a short fixed array. The path must be strictly shorter, so that at least one
        // of the zeros from address{} remains behind the copied bytes as the terminator.
        QVERIFY(size_t(path.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        // bind() is what creates the socket file at the path.
        QCOMPARE(::bind(held.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    } else {
        QFile sparse(game.recordFile(file));
        // Growing an empty file by resize() leaves a hole that reads as zeros, so the gigabyte
        // takes next to no disk space. The qint64 keeps the size in a 64-bit type.
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(1) << 30));
    }
    // Catches a failed open in the "open fifo" row, which would otherwise pass as a second plain
    // FIFO. In the other rows an invalid descriptor is no error here.
    QVERIFY(held.isValid() || !kind.contains(u"open"_s));
    game.dialogs.answerInput(u"Anna"_s);
    QElapsedTimer started;
    started.start();
    game.window->start();

    QVERIFY2(started.elapsed() < 6000, qPrintable(QString::number(started.elapsed())));
    if (kind == u"sparse"_s) {
        QVERIFY(game.terminator.statuses.empty());
        QVERIFY(game.window->isVisible());
        // The hole reads as NUL bytes, and the caption shows them up to the read limit and no
        // further, so the file was not loaded whole.
        QCOMPARE(game.caption("lblpunti"), QString(records::FileRecordStore::kReadLimit, QChar(0)));
        return;
    }
    QCOMPARE(game.terminator.statuses, std::vector<int>{1});
    QVERIFY(!game.window->isVisible());
    QCOMPARE(game.dialogs.prompts().back(),
             u"Errore con il file "_s + game.recordFile(file) + u": non è un file normale."_s);
}

// A player with only read access to the lock file holds it: start-up needs no
// lock, and Exit gives up after a few seconds with a box, the record
// untouched and the window painting meanwhile.
void TestBadInput::aLockHeldByAReadOnlyUserFreezesNothing()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to hold the lock as another, read-only user");
    GameFixture game;
    QVERIFY(QFile::setPermissions(game.recordDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther));
    game.writeRecordFile(kScoreFile, "0\r\n");
    game.writeRecordFile(kNameFile, "Leo\r\n");
    const QString lock = game.recordFile(QString::fromUtf16(records::kLockFileName));
    game.writeRecordFile(QString::fromUtf16(records::kLockFileName), "");
    QVERIFY(QFile::setPermissions(lock, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QProcess holder;
    holder.start(u"setpriv"_s, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s,
                                u"flock"_s, u"-x"_s, lock, u"sleep"_s, u"60"_s});
    const auto stop = qScopeGuard([&] { holder.kill(); holder.waitForFinished(5000); });
    QVERIFY(holder.waitForStarted(5000));
    // Each try opens the lock anew, so that a try that gets it lets it go at once.
    const auto heldElsewhere = [&] {
        const platform::Descriptor probe(::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC));
        return ::flock(probe.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    };
    QTRY_VERIFY_WITH_TIMEOUT(heldElsewhere(), 5000);

    QElapsedTimer clock;
    clock.start();
    game.start(u"Anna"_s, 4);
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));

    int paints = 0;
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, [&] { game.window->centralWidget()->repaint(); ++paints; });
    repaint.start(100);
    game.dialogs.clear();
    clock.restart();
    QVERIFY(answerRightAndExit(game));

    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(paints >= 10, qPrintable(QString::number(paints))); // the window painted while it waited
    QCOMPARE(game.dialogs.prompts(), QStringList{QString::fromUtf16(records::kRecordBusyMessage)});
    QCOMPARE(game.terminator.statuses, std::vector<int>{1});
    QCOMPARE(game.recordFileBytes(kScoreFile), QByteArray("0\r\n"));
    QCOMPARE(game.recordFileBytes(kNameFile), QByteArray("Leo\r\n"));
}

// The name file append-only, which no rename can replace: refused before
// anything changes, so that while the error box is open the files hold the
// whole old record.
void TestBadInput::theOldScoreIsBackBeforeTheErrorBox()
{
    if (::geteuid() != 0)
        QSKIP("needs root, for chattr");
    GameFixture game;
    game.writeRecordFile(kScoreFile, "0\r\n");
    game.writeRecordFile(kNameFile, "Leo\r\n");
    const QString nameFile = game.recordFile(kNameFile);
    const auto undo = qScopeGuard([&] { QProcess::execute(u"chattr"_s, {u"-a"_s, nameFile}); });
    if (QProcess::execute(u"chattr"_s, {u"+a"_s, nameFile}) != 0)
        QSKIP("chattr +a is not supported on this file system");
    game.start(u"Anna"_s, 4);
    game.dialogs.clear();
    QByteArrayList whileShown;
    game.dialogs.whileOpen = [&] { whileShown = {game.recordFileBytes(kScoreFile), game.recordFileBytes(kNameFile)}; };

    QVERIFY(answerRightAndExit(game));

    QCOMPARE(game.dialogs.prompts(),
             QStringList{u"Errore con il file "_s + nameFile + u": Operation not permitted."_s});
    QCOMPARE(whileShown, (QByteArrayList{"0\r\n", "Leo\r\n"}));
    QCOMPARE(game.terminator.statuses, std::vector<int>{1});
}

void TestBadInput::recordFilesLostDuringTheGame_data()
{
    QTest::addColumn<QString>("loss");
    QTest::addColumn<bool>("newRecord");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errorAbout"); // the record file the error names; empty: the directory
    QTest::newRow("directory removed, a new record to store") << u"remove directory"_s << true << 1 << QString();
    // Nothing to store, so nothing to report.
    QTest::newRow("directory removed, no new record") << u"remove directory"_s << false << 0 << QString();
    QTest::newRow("directory replaced by a file") << u"directory becomes a file"_s << true << 1 << QString();
    QTest::newRow("score file replaced by a directory") << u"score file becomes a directory"_s << true << 1
                                                         << kScoreFile;
}

void TestBadInput::recordFilesLostDuringTheGame()
{
    QFETCH(QString, loss);
    QFETCH(bool, newRecord);
    QFETCH(int, status);
    QFETCH(QString, errorAbout);
    GameFixture game;
    game.writeRecordFile(kScoreFile, newRecord ? "0\r\n" : "5\r\n");
    game.writeRecordFile(kNameFile, "Leo\r\n");
    game.start(u"Anna"_s);
    const QString dir = game.recordDir();
    const auto removeStrayFile = qScopeGuard([&] { QFile::remove(dir.chopped(1)); });
    if (loss == u"remove directory"_s) {
        QVERIFY(QDir(dir).removeRecursively());
    } else if (loss == u"directory becomes a file"_s) {
        QVERIFY(QDir(dir).removeRecursively());
        QFile file(dir.chopped(1));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QFile::remove(game.recordFile(kScoreFile)));
        QVERIFY(QDir().mkdir(game.recordFile(kScoreFile)));
    }
    game.dialogs.clear();

    QVERIFY(answerRightAndExit(game));
    QCOMPARE(game.terminator.statuses, std::vector<int>{status});
    if (status == 0) {
        QVERIFY(game.dialogs.shown().empty());
        return;
    }
    QCOMPARE(game.dialogs.shown().size(), 1u);
    const QString error = game.dialogs.shown()[0].prompt;
    const QString subject = errorAbout.isEmpty() ? dir : game.recordFile(errorAbout);
    QVERIFY2(error.startsWith(u"Errore con il file "_s + subject), qPrintable(error));
    if (QFileInfo(dir).isDir()) {
        QCOMPARE(game.recordFileBytes(kNameFile), QByteArray("Leo\r\n"));
        QCOMPARE(leftoverTemporaries(dir), QStringList());
    }
}

void TestBadInput::pastedTextIsJudgedAsTyped_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("inTheBox");
    QTest::addColumn<int>("factor");
    QTest::addColumn<bool>("right");
    // A paste passes no key filter: the text goes in as it is, up to the
    // box's four characters, and is read as typed text is.
    QTest::newRow("a half rounds to the even 36") << u"36.5"_s << u"36.5"_s << 6 << true;
    QTest::newRow("a half rounds to the even 38") << u"37.5"_s << u"37.5"_s << 6 << false;
    QTest::newRow("letters after the number") << u"12a"_s << u"12a"_s << 2 << true;
    QTest::newRow("beyond 16 bits is wrong") << u"1e10"_s << u"1e10"_s << 4 << false;
    QTest::newRow("a fifth character is cut") << u"42abc"_s << u"42ab"_s << 7 << true;
    QTest::newRow("a fifth digit is cut") << u"24000"_s << u"2400"_s << 4 << false;
    QTest::newRow("a leading blank") << u" 24"_s << u" 24"_s << 4 << true;
    // What the referee would refuse as no answer stays out whole.
    QTest::newRow("a tab keeps it out") << u"4\t2"_s << QString() << 7 << false;
    QTest::newRow("a NUL keeps it out") << u"42\u0000"_s << QString() << 7 << false;
}

// By the context menu's entry and by Shift+Insert, each in its own game.
void TestBadInput::pastedTextIsJudgedAsTyped()
{
    QFETCH(QString, pasted);
    QFETCH(QString, inTheBox);
    QFETCH(int, factor);
    QFETCH(bool, right);
    for (const bool byKey : {false, true}) {
        GameFixture game;
        game.start(u"Anna"_s, factor);
        QGuiApplication::clipboard()->setText(pasted);
        if (byKey) {
            QTest::keyClick(game.txtAnswer(), Qt::Key_Insert, Qt::ShiftModifier);
        } else {
            const std::unique_ptr<QMenu> menu(game.txtAnswer()->createStandardContextMenu());
            const QList<QAction *> entries = menu->actions();
            const auto pasteEntry = std::find_if(entries.begin(), entries.end(), [](const QAction *entry) {
                return entry->text().startsWith(u"&Paste"_s);
            });
            QVERIFY(pasteEntry != entries.end());
            (*pasteEntry)->trigger();
        }
        QCOMPARE(game.txtAnswer()->text(), inTheBox);
        QTest::keyClick(game.txtAnswer(), Qt::Key_Return);
        QVERIFY(game.terminator.statuses.empty());
        QCOMPARE(game.caption("lblMessage"), right ? u"Esatto! Anna sei forte!"_s : u"Sbagliato!! "_s + QString::number(6 * factor));
        QCOMPARE(game.caption("lblScore"), right ? u"1"_s : u"0"_s);
        QCOMPARE(game.caption("lblScore2"), u"1"_s);
    }
}

void TestBadInput::anyFourPastedCharactersGiveOneVerdict()
{
    // Digits are mixed with what number parsers may accept, such as signs, an exponent, white
    // space and an Arabic digit, and with a direction mark and a NUL. The _s literal knows its
    // length, so the NUL at the end can be drawn as well.
    const QString alphabet = u"0123456789+-.eE \t\n\r,x€ß٣\u200f\u0000"_s;
    // Seeded, so that the 300 pastes are the same on each run; a failing one is printed by the
    // checks.
    QRandomGenerator draw(1234);
    GameFixture game;
    game.start();
    for (int answer = 1; answer <= 300; ++answer) {
        QString pasted;
        for (int i = 0; i < 4; ++i)
            pasted += alphabet[draw.bounded(int(alphabet.size()))];
        // About one paste in eight. The emoji takes two code units in place of one, so four become
        // five; at index 3 the pair covers units 3 and 4, and a cut after four would split it.
        if (draw.bounded(8) == 0)
            pasted.replace(draw.bounded(4), 1, u"😀"_s); // a surrogate pair on the length limit
        paste(game, pasted);
        QTest::keyClick(game.txtAnswer(), Qt::Key_Return);
        const QString message = game.caption("lblMessage");
        QVERIFY2(game.terminator.statuses.empty(), qPrintable(pasted));
        QVERIFY2(message.startsWith(u"Esatto!"_s) || message.startsWith(u"Sbagliato!!"_s), qPrintable(pasted));
        // The count must go up by exactly one each time, so no paste is skipped or judged twice.
        QCOMPARE(game.caption("lblScore2"), QString::number(answer));
        // Enter on the verdict asks for the next question. The button is disabled again once that
        // question waits for its answer, which the next round relies on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!game.button("cmdNext")->isEnabled());
    }
}

void TestBadInput::holdingEnterForASecondAnswersOnceAndSkipsNothing_data()
{
    QTest::addColumn<bool>("markedAsRepeat");
    QTest::newRow("repeats marked by Qt") << true;
    QTest::newRow("repeats known only by their timestamps") << false;
}

void TestBadInput::holdingEnterForASecondAnswersOnceAndSkipsNothing()
{
    QFETCH(bool, markedAsRepeat);
    GameFixture game;
    game.start(u"Anna"_s, 4);
    QTest::keyClicks(game.txtAnswer(), u"24"_s);
    // Taken before Enter goes down. If this log is unchanged after the hold, no new question was
    // drawn behind the verdict.
    const QString draws = game.random.log();

    // Held on the answer: one verdict, and it stays on screen.
    QTest::keyPress(game.txtAnswer(), Qt::Key_Return);
    // The key went down in the line above without a release; holdEnter adds the repeats and the
    // release at the end.
    holdEnter(1000, markedAsRepeat);
    QCOMPARE(game.caption("lblScore2"), u"1"_s);
    QCOMPARE(game.caption("lblMessage"), u"Esatto! Anna sei forte!"_s);
    QCOMPARE(game.random.log(), draws);

    // Held on the verdict: one new question, and it waits for its answer.
    game.nextQuestionIs(7);
    // A new press after a real release, so this one counts, while the repeats that follow it must
    // not.
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Return);
    holdEnter(1000, markedAsRepeat);
    QCOMPARE(game.caption("lblNum2"), u"7"_s);
    // Still 1: had a repeat reached the new question, the empty box would have been judged as a
    // second answer.
    QCOMPARE(game.caption("lblScore2"), u"1"_s);
    QCOMPARE(game.caption("lblMessage"), QString());
    QVERIFY(game.txtAnswer()->hasFocus());

    // After the hold the box takes an ordinary answer again: 6 x 7 is 42, the second point.
    game.answer(u"42"_s);
    QCOMPARE(game.caption("lblScore"), u"2"_s);
}

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
