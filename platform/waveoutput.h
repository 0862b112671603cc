#pragma once
// What the sound module gives the program: wave files played through Qt
// Multimedia. The module is opened on demand, so that neither Qt Multimedia
// nor the sound server's libraries load before the window is painted.

#include <QString>

namespace platform {

class WaveOutput {
public:
    virtual ~WaveOutput() = default;
    virtual void preload(const QString &wavePath) = 0;
    virtual void play(const QString &wavePath) = 0;
};

// The module's file name beside the program, and the function it exports.
inline constexpr char16_t kSoundModuleName[] = u"libquorvella-sound.so";
inline constexpr char kMakeWaveOutput[] = "quorvella_make_wave_output";
using MakeWaveOutput = WaveOutput *(*)();

} // namespace platform
