#pragma once
// Sound cues. play() returns at once while the sound goes on; a missing or
// unplayable file, or a machine without audio, gives silence and no error.

#include <QString>

#include <map>
#include <memory>

class QSoundEffect;

namespace platform {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QString &wavePath) = 0;
};

class QtSoundPlayer final : public SoundPlayer {
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;

    // Loads the file ahead of its first play, so the first cue is not late.
    void preload(const QString &wavePath);
    void play(const QString &wavePath) override;

private:
    QSoundEffect *effectFor(const QString &wavePath);

    // One effect per path, loaded once; nullptr for a file that is not there.
    std::map<QString, std::unique_ptr<QSoundEffect>> m_effects;
};

} // namespace platform
