#pragma once
// What the program sets up around its window, shared by the program and by
// anything that starts the game as a player gets it (the benchmarks).

#include <QString>

class QTranslator;

namespace platform {
class QtSoundPlayer;
}

namespace programsetup {

// The application's name, Qt's Italian texts for the standard buttons (kept
// in translator, which must outlive the boxes) and the installed stand-ins
// for the design's fonts. Call once, after the QApplication exists.
void prepareApplication(QTranslator &translator);

// Loads both sound cues below programDir, so the first answer's cue is not late.
void preloadCues(platform::QtSoundPlayer &sound, const QString &programDir);

} // namespace programsetup
