#include "platform/sound.h"

#include "platform/waveoutput.h"

#include <QLibrary>

namespace platform {

QtSoundPlayer::QtSoundPlayer(const QString &programDir)
    : m_programDir(programDir)
{
}
QtSoundPlayer::~QtSoundPlayer() = default;

WaveOutput *QtSoundPlayer::output()
{
    // Once: a module that is missing, broken or without the function means
    // silence for the rest of the game. A loaded module stays loaded, since
    // Qt Multimedia keeps state of its own to the end.
    if (m_moduleTried)
        return m_output.get();
    m_moduleTried = true;
    QLibrary module(m_programDir + u'/' + QString::fromUtf16(kSoundModuleName));
    if (!module.load())
        return nullptr;
    const auto make = reinterpret_cast<MakeWaveOutput>(module.resolve(kMakeWaveOutput));
    if (!make) {
        module.unload();
        return nullptr;
    }
    m_output.reset(make());
    return m_output.get();
}

QString QtSoundPlayer::cueFile(Cue cue) const
{
    switch (cue) {
    case Cue::Right:
        return m_programDir + QStringLiteral("/suoni/Esatto.wav");
    case Cue::Wrong:
        break;
    }
    return m_programDir + QStringLiteral("/suoni/no.wav");
}

void QtSoundPlayer::preloadCues()
{
    for (const Cue cue : {Cue::Right, Cue::Wrong})
        preload(cueFile(cue));
}

void QtSoundPlayer::play(Cue cue)
{
    play(cueFile(cue));
}

void QtSoundPlayer::preload(const QString &wavePath)
{
    if (WaveOutput *sound = output())
        sound->preload(wavePath);
}

void QtSoundPlayer::play(const QString &wavePath)
{
    if (WaveOutput *sound = output())
        sound->play(wavePath);
}

} // namespace platform
