#pragma once
// Running the record helper (protocol.h) from the game: one command, its
// input, and the answer it gave, or the file error it answered or that its
// ending amounts to. The record store runs it through this; so can any other
// part of the game that has the helper do the work of the shared directory.

#include "recordhelper/protocol.h"
#include "records/recordstore.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>

namespace recordhelper {

// The helper beside the program in programDir, when it is installed to run
// with the record group's privilege there: a regular file, setgid, on a file
// system that honours setgid, in a process that may gain privileges. Empty
// when it is not, so that the game keeps its record in its own process.
QByteArray installedHelper(const QString &programDir);

class HelperClient {
public:
    // How long one run of the helper may take: the save's patience for the
    // lock and a wide margin; a helper past it is killed.
    static constexpr std::chrono::milliseconds kRunLimit{30000};

    // helper: the program's path. environment: "NAME=value" entries the
    // helper starts with (the installed one is given none). pause waits
    // between looks at the running helper; by default the windows go on painting.
    HelperClient(QByteArray helper, QList<QByteArray> environment, records::LockPause pause);

    // Runs "helper command" with the input and gives the answer of a helper
    // that ended with Exit::Answered. An "error" answer is thrown as the
    // RuntimeError::File it stands for, its reason worded by this process;
    // any other ending (a signal, another status, no valid answer, more than
    // answerLimit bytes) is a RuntimeError::File on the helper itself.
    Message ask(const char *command, const QByteArray &input, qsizetype answerLimit) const;

    // Throws the RuntimeError::File of an answer the command does not give.
    [[noreturn]] void unexpected(const Message &answer) const;

private:
    struct Run {
        int status = 0; // as waitpid gives it; -1 when it could not be had
        QByteArray output;
    };
    Run run(const char *command, const QByteArray &input, qsizetype answerLimit) const;

    QByteArray m_helper;
    QList<QByteArray> m_environment;
    records::LockPause m_pause;
};

} // namespace recordhelper
