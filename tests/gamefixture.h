#pragma once
// A game in a real window on the offscreen platform, with its services
// replaced by fakes, its referee in the test's own process on a clock the
// test moves, and its record in a temporary directory.

#include "app/tavola.h"
#include "fakes.h"
#include "records/recordfiles.h"
#include "referee/localreferee.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// The record files, by the names the store gives them.
inline const QString kScoreFile = QString::fromUtf16(records::kScoreFileName);
inline const QString kNameFile = QString::fromUtf16(records::kNameFileName);

class GameFixture {
    // First, so that they outlive the referee and the window.
    QTemporaryDir m_recordDir;
    std::unique_ptr<FixedRecordDirectory> m_directory;
    std::unique_ptr<records::FileRecordStore> m_store;

public:
    GameFixture();
    // The game over another store than the real one in the temporary
    // directory, and another history than the recording one, if given.
    explicit GameFixture(records::RecordStore &store, history::HistoryWriter *historyWriter = nullptr);

    // Answers the name prompt with name and starts the game; the window's
    // activation poses the first question, 6 x secondFactor.
    void start(const QString &name = QStringLiteral("Anna"), int secondFactor = 4, int stripeTint = 3);
    // The draws of the next question; by default a percentile that keeps a drawn 0.
    void nextQuestionIs(int secondFactor, int stripeTint = 3, int percentile = kKeepsTheFactor);
    // Types text into the answer box and presses Enter there.
    void answer(const QString &text);
    // Answers, then presses Enter again for the next question, 6 x nextFactor.
    void answerThenNext(const QString &text, int nextFactor = 3);
    // The right answer to the question on screen, worked out here: 6 times
    // the factor shown; nothing when no question is on screen, for the test
    // to fail there (a check in here would return from here only).
    std::optional<QString> rightAnswer() const;

    static constexpr int kKeepsTheFactor = -1;

    // Each look-up fails the test when the control is not there.
    QLabel *label(const char *name) const;
    QString caption(const char *name) const { return label(name)->text(); }
    QLineEdit *txtAnswer() const;
    QAbstractButton *button(const char *name) const;
    QColor surfacePixel(QPoint at) const;
    QString recordDir() const { return m_recordDir.path() + u'/'; }
    QString recordFile(const QString &name) const { return m_recordDir.filePath(name); }
    void writeRecordFile(const QString &name, const QByteArray &bytes) const;
    QByteArray recordFileBytes(const QString &name) const;

    ScriptedDialogs dialogs;
    ScriptedRandom random;
    RecordingSound sound;
    RecordingTerminator terminator;
    RecordingHistory history;
    ManualClock clock; // the referee's: its time passes only as the test says
    QString today = QStringLiteral("22/12/26"); // the date the goodbye box shows
    std::unique_ptr<referee::LocalReferee> ownReferee;
    // The window's referee: the fixture's own until a test breaks it.
    std::unique_ptr<BreakableReferee> referee;
    std::unique_ptr<Tavola> window;

private:
    void createWindow(records::RecordStore &store, history::HistoryWriter &historyWriter);
};
