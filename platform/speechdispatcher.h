#pragma once
// Speech that a screen reader cannot hold back: a few words the program
// says itself, through the speech server that screen readers on Linux speak
// through (speech-dispatcher), at its "important" priority. Such a message
// starts at once, over whatever the reader is saying, and the reader's own
// stop on every key press does not end it: a reader stops only its own
// messages. With no server, nothing is said and say() answers false.

#include <QByteArray>
#include <QString>

namespace platform {

class UrgentSpeech {
public:
    virtual ~UrgentSpeech() = default;
    // Whether the text went to a speech server.
    virtual bool say(const QString &text) = 0;
};

// One connection to the user's speech-dispatcher, opened at the first
// message that finds the server and kept, in the language given. The server is never started
// here: a user with a screen reader has one running.
class SpeechDispatcher final : public UrgentSpeech {
public:
    explicit SpeechDispatcher(QString language);
    ~SpeechDispatcher() override;
    SpeechDispatcher(const SpeechDispatcher &) = delete;
    SpeechDispatcher &operator=(const SpeechDispatcher &) = delete;

    bool say(const QString &text) override;

    // The server's socket: SPEECHD_ADDRESS ("unix_socket:PATH") when set,
    // else speech-dispatcher/speechd.sock below XDG_RUNTIME_DIR; empty when
    // neither names one.
    static QByteArray socketPath(const QByteArray &address, const QByteArray &runtimeDir);

    // The text as one SSIP message body: every line ends in CR LF, a line
    // that starts with a dot gets a second one, and a lone dot ends it.
    static QByteArray messageBody(const QString &text);

private:
    bool connectOnce();
    bool command(const QByteArray &line);
    void disconnect();

    QString m_language;
    int m_socket = -1;
};

} // namespace platform
