#pragma once
// Sound cues. play() returns at once while the sound goes on; a missing or
// unplayable file, or a machine without audio, gives silence and no error.
// Nothing of the audio is touched, nor its module opened, before the first
// preload or play.
// The game names its cues; only the player knows their files.

#include <QString>

#include <memory>

namespace platform {

class WaveOutput;

enum class Cue {
    Right, // a right answer
    Wrong, // a wrong answer
};

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(Cue cue) = 0;
};

class QtSoundPlayer final : public SoundPlayer {
public:
    // The cues' files lie in the "suoni" folder below programDir, the sound
    // module (libquorvella-sound.so) in programDir itself.
    explicit QtSoundPlayer(const QString &programDir = QString());
    ~QtSoundPlayer() override;

    // The file of a cue: "suoni/Esatto.wav" or "suoni/no.wav" below the root.
    QString cueFile(Cue cue) const;

    // Loads both cues ahead of their first play, so the first is not late.
    void preloadCues();
    void play(Cue cue) override;

    // The same for any wave file.
    void preload(const QString &wavePath);
    void play(const QString &wavePath);

private:
    // The module's player, opened on the first call; nullptr for silence.
    WaveOutput *output();

    QString m_programDir;
    bool m_moduleTried = false;
    std::unique_ptr<WaveOutput> m_output;
};

} // namespace platform
