#include "platform/waveoutput.h"

#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <map>
#include <memory>

namespace platform {

namespace {

quint32 littleEndian32(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
        | quint32(quint8(p[3])) << 24;
}

// Whether the file is a RIFF WAVE with a format chunk and sound data: Qt warns
// on the console about any other file, and the game must stay silent instead.
bool looksPlayable(const QString &wavePath)
{
    QFile file(wavePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return false;
    bool hasFormat = false;
    for (;;) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return false;
        const quint32 size = littleEndian32(chunk.constData() + 4);
        const QByteArray id = chunk.left(4);
        if (id == "fmt ")
            hasFormat = size >= 16;
        else if (id == "data")
            return hasFormat && size > 0 && file.bytesAvailable() > 0;
        if (!file.seek(file.pos() + size + (size & 1)))
            return false;
    }
}

// Qt Multimedia reports a machine without audio on the console from inside
// the calls below; for a game that is simply silence. Only messages raised
// while one of these is alive are dropped.
class QuietAudio {
public:
    QuietAudio() : m_previous(qInstallMessageHandler(&drop)) {}
    ~QuietAudio() { qInstallMessageHandler(m_previous); }
    QuietAudio(const QuietAudio &) = delete;
    QuietAudio &operator=(const QuietAudio &) = delete;

private:
    static void drop(QtMsgType, const QMessageLogContext &, const QString &) {}
    QtMessageHandler m_previous;
};

} // namespace

namespace {

// Asked on every cue: a device plugged in during the game is used at once.
bool hasAudioOutput()
{
    QuietAudio quiet;
    return !QMediaDevices::defaultAudioOutput().isNull();
}

class MultimediaOutput final : public WaveOutput {
public:
    void preload(const QString &wavePath) override
    {
        askForAudioOnce();
        if (hasAudioOutput())
            effectFor(wavePath);
    }

    void play(const QString &wavePath) override
    {
        askForAudioOnce();
        if (!hasAudioOutput())
            return;
        QSoundEffect *effect = effectFor(wavePath);
        if (!effect || effect->status() == QSoundEffect::Error)
            return;
        // Without an audio device isPlaying() stays true for ever, so never wait on
        // it: stop and start again, and the cue sounds once a device exists.
        QuietAudio quiet;
        effect->stop();
        effect->play();
    }

private:
    void askForAudioOnce()
    {
        // Quietly, so that Qt does not find the devices missing later with a
        // console message of its own.
        if (m_audioAsked)
            return;
        m_audioAsked = true;
        QuietAudio quiet;
        QMediaDevices::audioOutputs();
    }

    QSoundEffect *effectFor(const QString &wavePath)
    {
        auto found = m_effects.find(wavePath);
        if (found == m_effects.end()) {
            std::unique_ptr<QSoundEffect> effect;
            if (looksPlayable(wavePath)) {
                QuietAudio quiet;
                effect = std::make_unique<QSoundEffect>();
                effect->setSource(QUrl::fromLocalFile(wavePath));
            }
            found = m_effects.emplace(wavePath, std::move(effect)).first;
        }
        return found->second.get();
    }

    bool m_audioAsked = false;
    // One effect per path, loaded once; nullptr for a file that is not there.
    std::map<QString, std::unique_ptr<QSoundEffect>> m_effects;
};

} // namespace

} // namespace platform

extern "C" __attribute__((visibility("default"))) platform::WaveOutput *quorvella_make_wave_output()
{
    return new platform::MultimediaOutput;
}
