#pragma once
// Speech that a screen reader cannot hold back: a few words the program
// says itself, through the speech server that screen readers on Linux speak
// through (speech-dispatcher, by its client library), at its "important"
// priority. Such a message starts at once, over whatever the reader is
// saying, and the reader's own stop on every key press does not end it: a
// reader stops only its own messages. With no server, nothing is said and
// say() answers false.

#include "platform/boundedwork.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace platform {

class UrgentSpeech {
public:
    virtual ~UrgentSpeech() = default;
    // Whether the text went to a speech server.
    virtual bool say(const QString &text) = 0;
};

// One connection to the user's speech-dispatcher, opened at the first
// message that finds the server and kept, in the language given. The server
// is never started here: a user with a screen reader has one running.
//
// The client library waits for each answer without end, so every message
// goes through a worker: a server that does not answer keeps say() waiting
// at most kPatience, and while its message is still stuck, every say()
// answers false at once.
class SpeechDispatcher final : public UrgentSpeech {
public:
    static constexpr std::chrono::milliseconds kPatience{300};

    explicit SpeechDispatcher(QString language);
    ~SpeechDispatcher() override;
    SpeechDispatcher(const SpeechDispatcher &) = delete;
    SpeechDispatcher &operator=(const SpeechDispatcher &) = delete;

    bool say(const QString &text) override;

    // The server's socket: SPEECHD_ADDRESS ("unix_socket:PATH") when set,
    // else speech-dispatcher/speechd.sock below XDG_RUNTIME_DIR; empty when
    // neither names one. A network address is none for us: anyone on the
    // machine could listen there.
    static QByteArray socketPath(const QByteArray &address, const QByteArray &runtimeDir);

    // The text as the server is given it: each line trimmed, CR LF between
    // them (the library doubles a dot that starts a line).
    static QByteArray spokenLines(const QString &text);

private:
    struct Connection;

    // Used by one message at a time, on the worker's thread; held by a
    // message stuck there for as long as it takes.
    std::shared_ptr<Connection> m_connection;
    BoundedWorker m_worker{kPatience};
};

} // namespace platform
