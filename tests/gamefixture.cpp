/*
 * Builds a game window over fakes, drives it with key presses and reads the outcome from its
 * widgets and record files. The random draws must be in place before the key press or activation
 * that poses a question, so start() and answerThenNext() set them first. Look-ups go through
 * found(), which reports a missing control yet still returns a usable widget.
 */
#include "gamefixture.h"

#include "app/formdesign.h"

#include <QFile>
#include <QPushButton>
#include <QWidget>

#include <type_traits>

using namespace Qt::Literals::StringLiterals;

GameFixture::GameFixture()
    : m_directory(std::make_unique<FixedRecordDirectory>(recordDir())),
      m_store(std::make_unique<records::FileRecordStore>(*m_directory))
{
    createWindow(*m_store, history);
}

GameFixture::GameFixture(records::RecordStore &store, history::HistoryWriter *historyWriter)
{
    createWindow(store, historyWriter ? *historyWriter : history);
}

// Built from the inside out, as each layer refers to the one before: LocalReferee, the breakable
// wrapper, then the window. The members are declared in the same order, so the window is destroyed
// first.
void GameFixture::createWindow(records::RecordStore &store, history::HistoryWriter &historyWriter)
{
    formdesign::installFontSubstitutions();
    ownReferee = std::make_unique<referee::LocalReferee>(store, historyWriter, random, clock);
    referee = std::make_unique<BreakableReferee>(*ownReferee);
    window = std::make_unique<Tavola>(
        TavolaServices{dialogs, sound, terminator, *referee, [this] { return today; }});
}

void GameFixture::start(const QString &name, int secondFactor, int stripeTint)
{
    // Queued before start(), so that the name prompt finds its answer instead of an empty text.
    dialogs.answerInput(name);
    nextQuestionIs(secondFactor, stripeTint);
    window->start();
    // A failed check returns from this function only; the calling test goes on.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTRY_VERIFY(txtAnswer()->hasFocus());
    // And what the window does once the events of its activation are done.
    QCoreApplication::processEvents();
}

void GameFixture::nextQuestionIs(int secondFactor, int stripeTint, int percentile)
{
    // 6 x 0 stays only with a percentile of 90 or more.
    if (percentile == kKeepsTheFactor)
        percentile = secondFactor == 0 ? 95 : 50;
    // Replaces the whole script and starts it from the beginning, so draws left over from an
    // earlier question are dropped.
    random.setValues(questionDraws(stripeTint, secondFactor, percentile));
}

void GameFixture::answer(const QString &text)
{
    QTest::keyClicks(txtAnswer(), text);
    // Enter goes to whichever widget has the focus after the typing, as a real key would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

void GameFixture::answerThenNext(const QString &text, int nextFactor)
{
    answer(text);
    // Set between the two Enters: the answer is already given, and the second Enter asks for the
    // next question.
    nextQuestionIs(nextFactor);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

std::optional<QString> GameFixture::rightAnswer() const
{
    bool isNumber = false;
    // A caption of "4" gives "24"; one that is not a number means no question is showing.
    const int factor = caption("lblNum2").toInt(&isNumber);
    if (!isNumber)
        return std::nullopt;
    return QString::number(6 * factor);
}

namespace {

// A missing control fails the test, and the others still run: the test goes
// on with a hidden stand-in of the window's, where the next check fails.
template <typename Control>
Control *found(Tavola &window, const char *name)
{
    auto *control = window.findChild<Control *>(QString::fromLatin1(name));
    // Called directly because the QVERIFY macro would return from here without a value.
    if (QTest::qVerify(control != nullptr, "control", name, __FILE__, __LINE__))
        return control;
    using StandIn = std::conditional_t<std::is_abstract_v<Control>, QPushButton, Control>;
    // An abstract control such as QAbstractButton can't be created, so a QPushButton takes its
    // place. The window owns it.
    auto *standIn = new StandIn(&window);
    standIn->setObjectName(u"missing "_s + QString::fromLatin1(name));
    return standIn;
}

} // namespace

QLabel *GameFixture::label(const char *name) const
{
    return found<QLabel>(*window, name);
}

QLineEdit *GameFixture::txtAnswer() const
{
    return found<QLineEdit>(*window, "txtAnswer");
}

QAbstractButton *GameFixture::button(const char *name) const
{
    return found<QAbstractButton>(*window, name);
}

void GameFixture::writeRecordFile(const QString &name, const QByteArray &bytes) const
{
    QFile file(recordFile(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray GameFixture::recordFileBytes(const QString &name) const
{
    QFile file(recordFile(name));
    // The marker tells a file that can't be opened from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QColor GameFixture::surfacePixel(QPoint at) const
{
    auto *surface = window->centralWidget();
    return surface->grab().toImage().pixelColor(at);
}
