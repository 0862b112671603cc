#include "gamefixture.h"

#include "app/formdesign.h"

#include <QFile>
#include <QWidget>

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

void GameFixture::createWindow(records::RecordStore &store, history::HistoryWriter &historyWriter)
{
    formdesign::installFontSubstitutions();
    window = std::make_unique<Tavola>(
        TavolaServices{dialogs, random, sound, terminator, store, QStringLiteral("/opt/game"),
                       [this] { return today; }, historyWriter});
}

void GameFixture::start(const QString &name, int secondFactor, int stripeTint)
{
    dialogs.answerInput(name);
    nextQuestionIs(secondFactor, stripeTint);
    window->start();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTRY_VERIFY(txtAnswer()->hasFocus());
}

void GameFixture::nextQuestionIs(int secondFactor, int stripeTint, int percentile)
{
    random.setValues(questionDraws(stripeTint, secondFactor, percentile));
}

void GameFixture::answer(const QString &text)
{
    QTest::keyClicks(txtAnswer(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

QLabel *GameFixture::label(const char *name) const
{
    auto *found = window->findChild<QLabel *>(QString::fromLatin1(name));
    Q_ASSERT(found);
    return found;
}

QLineEdit *GameFixture::txtAnswer() const
{
    return window->findChild<QLineEdit *>(QStringLiteral("txtAnswer"));
}

QAbstractButton *GameFixture::button(const char *name) const
{
    auto *found = window->findChild<QAbstractButton *>(QString::fromLatin1(name));
    Q_ASSERT(found);
    return found;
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
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QColor GameFixture::surfacePixel(QPoint at) const
{
    auto *surface = window->centralWidget();
    return surface->grab().toImage().pixelColor(at);
}
