#pragma once
// The referee's service as systemd starts it, for the tests: a listening
// socket of the test's own, kept open as systemd keeps it (connections wait
// in its backlog while no service runs), passed as descriptor 3 with
// LISTEN_FDS and LISTEN_PID to the built program, on a record directory of
// the test's own; and a client that speaks the protocol's bytes by hand.

#include "platform/posixfiles.h"
#include "referee/protocol.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

#include <sys/types.h>

class ServiceRun {
public:
    // A socket and a record directory, both reachable by every account
    // (as the installed socket is); no service yet.
    ServiceRun();
    ~ServiceRun();

    // Starts the service (stopping one still running first).
    void start(const QStringList &options = {});
    void kill();
    // Whether the service ends by itself within the wait.
    bool endsWithin(std::chrono::milliseconds wait);
    pid_t pid() const { return m_pid; }

    QByteArray socketPath() const { return m_socketPath; }
    QString recordDir() const { return m_recordDir; }
    // The setting the service reads: absent until a test writes it.
    QString settingPath() const { return m_base.filePath(u"condivisa.conf"_qs); }
    QString base() const { return m_base.path(); }
    QByteArray log() const;

private:
    QTemporaryDir m_base;
    QString m_recordDir;
    QByteArray m_socketPath;
    QString m_logPath;
    platform::Descriptor m_listening;
    pid_t m_pid = -1;
};

// A client that writes the protocol's bytes itself, right or wrong.
class RawClient {
public:
    explicit RawClient(const QByteArray &socketPath);
    bool isConnected() const { return m_fd.isValid(); }
    // Sends the bytes; false when the service closed the connection.
    bool send(const QByteArray &bytes);
    bool send(const referee::protocol::Message &message) { return send(referee::protocol::encodeMessage(message)); }
    // The next answer; nothing when none came whole in time or the service closed.
    std::optional<referee::protocol::Message> answer(std::chrono::milliseconds wait = std::chrono::seconds{5});
    // Whether the service closes the connection within the wait, whatever it answers first.
    bool isClosedWithin(std::chrono::milliseconds wait);

private:
    platform::Descriptor m_fd;
};
