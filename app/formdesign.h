#pragma once
// The design of the window: every control with its place, size, caption,
// font and colours, the menu bar, and the window's own settings. The window
// is built from it on every load, so each load starts from these values.
//
// Places and sizes are in twips from the top-left of the client area (the
// area under the menu bar), 15 twips to a logical pixel.

#include "app/formtable.h"

#include <QString>

class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenuBar;
class QPushButton;
class FormLabel;
class FormSurface;

// The controls the window writes to, by the names of the design.
struct FormControls {
    FormSurface *surface = nullptr;    // the client area; every control is its child
    QLineEdit *txtAnswer = nullptr;    // the answer box
    QAbstractButton *cmdNext = nullptr; // "Nuovo calcolo": the next question
    QAbstractButton *cmdExit = nullptr; // "Exit": the record check and the end
    QPushButton *Command1 = nullptr;   // a button that does nothing, beneath cmdNext
    FormLabel *lblpunti = nullptr;     // the record's score, as stored
    FormLabel *lblnome = nullptr;      // the record holder's name, as stored
    FormLabel *lblnome1 = nullptr;     // the player's name
    FormLabel *lblconto = nullptr;     // the clock: the time left
    FormLabel *lblScore = nullptr;     // the right answers: the score
    FormLabel *lblScore1 = nullptr;    // the wrong answers
    FormLabel *lblScore2 = nullptr;    // all answers
    FormLabel *lblNum1 = nullptr;      // the first factor, 6
    FormLabel *lblNum2 = nullptr;      // the second factor
    FormLabel *lblMessage = nullptr;   // the verdict on the last answer
    QLabel *Image1 = nullptr;          // the clock's picture
};

struct FormMenus {
    QAction *next = nullptr; // "nuovo": a new game
};

namespace formdesign {

constexpr int pixels(int twips) { return twips / formtable::kTwipsPerPixel; }

// The client area of the restored window: 11880 x 8310 twips.
inline constexpr int kClientWidthTwips = 11880;
inline constexpr int kClientHeightTwips = 8310;

QString windowCaption();
QString minimisedCaption();

// Builds every control, in the design's list order and stacking, as children
// of a new surface for window; also sets the window's icon and pointer, and
// asks the window manager not to let the user move it.
FormControls buildControls(QMainWindow *window);

FormMenus buildMenuBar(QMenuBar *menuBar);

// Sizes the restored (normal) window so that its client area is the design's.
void setRestoredClientSize(QMainWindow *window);

// Maps the design's font families onto installed ones: Arial and Times New
// Roman resolve to their metric twins Liberation Sans and Liberation Serif;
// MS Sans Serif and Arial Black have no twin and become Liberation Sans.
void installFontSubstitutions();

} // namespace formdesign
