#pragma once
// The window's design as plain data: every control's name, place, caption,
// font, colours, border, alignment, pointer and tooltip, the menus and the
// font stand-ins. The window builds its own controls from it
// (app/formdesign.cpp), and the benchmark's content floor builds the same
// window from Qt's plain widgets (bench/contentwindow.cpp), so neither can
// drift from the other. Header only, on Qt Gui's types alone: the floor
// includes it without linking anything of the game.

#include <QColor>
#include <QRect>
#include <QtGlobal>

#include <optional>
#include <span>

namespace formtable {

// Places in twips, 15 to a logical pixel, as the design gives them.
struct Rect {
    int left, top, width, height;
};

inline constexpr int kTwipsPerPixel = 15;

constexpr QRect toPixels(Rect r)
{
    return {r.left / kTwipsPerPixel, r.top / kTwipsPerPixel, r.width / kTwipsPerPixel, r.height / kTwipsPerPixel};
}

enum class Border { None, Single };
enum class Pointer { Form, Icon }; // the window's own pointer, or the icon pointer

struct Font {
    const char16_t *family;
    qreal points;
    bool bold = false;
    bool italic = false;
};

struct Label {
    const char16_t *name;
    Rect rect;
    const char16_t *caption;
    Font font;
    std::optional<QColor> text;       // none: the system's label colour
    std::optional<QColor> background; // none: transparent
    Border border;
    Qt::Alignment alignment;
    bool autoSize;
    Pointer pointer;
    const char16_t *tooltip;
    const char16_t *description; // what a screen reader says the label shows; none for static captions
};

// A graphical command button: its picture centred above its caption, on its
// own background colour.
struct Button {
    const char16_t *name;
    Rect rect;
    const char16_t *caption;
    QColor face;
    const char16_t *picture;         // the picture's file name, without size or density
    const char16_t *disabledPicture; // none: the picture greyed
    const char16_t *tooltip;
    Pointer pointer;
};

inline const QColor kYellow(255, 255, 0);
inline const QColor kCyan(0, 255, 255);
inline const QColor kRed(255, 0, 0);
inline const QColor kBlue(0, 0, 255);
inline const QColor kGreen(0, 192, 0);
inline const QColor kAnswerBase(255, 255, 128);

inline constexpr char16_t kWindowCaption[] = u"Gioca con la Quorvella";

// The labels in the design's order; they lie beneath every button and the
// answer box, so they are made first.
inline std::span<const Label> labels()
{
    constexpr auto al = Qt::AlignLeft;
    constexpr auto ac = Qt::AlignHCenter;
    constexpr auto none = Border::None;
    constexpr auto single = Border::Single;
    constexpr auto form = Pointer::Form;
    constexpr auto icon = Pointer::Icon;
    constexpr Font sans24{u"MS Sans Serif", 24};
    constexpr Font sans24Bold{u"MS Sans Serif", 24, true};
    constexpr Font sans24BoldItalic{u"MS Sans Serif", 24, true, true};
    constexpr Font sans18{u"MS Sans Serif", 18};
    constexpr Font arial48{u"Arial", 48};
    constexpr Font arial48Bold{u"Arial", 48, true};
    constexpr Font times36Bold{u"Times New Roman", 36, true};
    static const Label table[] = {
        {u"lblpunti", {10320, 7560, 270, 555}, u"0", sans24, kYellow, {}, none, al, true, form, nullptr, u"punteggio del record"},
        {u"Label13", {8040, 7560, 1965, 555}, u"con punti", sans24, kYellow, {}, none, al, true, form, nullptr, nullptr},
        {u"lblnome", {3240, 7560, 1275, 555}, u"nome", sans24Bold, kYellow, {}, none, al, true, form, nullptr, u"nome di chi ha il record"},
        {u"Label12", {120, 7560, 3015, 615}, u"Il record  è di ", sans24, kYellow, {}, none, al, false, form, nullptr, nullptr},
        {u"lblnome1", {240, 6480, 165, 420}, u"", {u"MS Sans Serif", 13.5, true}, kCyan, {}, single, al, true, form, nullptr, u"nome dello sfidante"},
        {u"Label14", {480, 5520, 1425, 420}, u"Sfidante", {u"MS Sans Serif", 13.5}, kCyan, {}, single, ac, true, form, nullptr, nullptr},
        {u"Label5", {2040, 2160, 6615, 615}, u"", sans24BoldItalic, kRed, {}, none, ac, false, icon, nullptr, nullptr},
        {u"lblconto", {0, 2280, 1575, 495}, u"00.00.00", {u"Arial Black", 12, true}, kYellow, {}, single, al, false, form, nullptr, u"tempo restante"},
        {u"Label11", {0, 1320, 1575, 375}, u"Tempo restante", {u"MS Sans Serif", 9.75}, kYellow, {}, none, al, false, form, nullptr, nullptr},
        {u"Label3", {7440, 3360, 2340, 495}, u"Risposte totali", sans18, kBlue, {}, single, al, true, form, nullptr, nullptr},
        {u"Label1", {3840, 3360, 2520, 495}, u"Risposte errate", sans18, kRed, {}, single, al, true, form, nullptr, nullptr},
        {u"lblScore2", {8310, 4080, 555, 885}, u"0", times36Bold, kBlue, {}, single, ac, true, form, nullptr, u"risposte totali"},
        {u"lblScore1", {4830, 4080, 540, 885}, u"0", times36Bold, kRed, {}, single, ac, true, form, nullptr, u"risposte errate"},
        {u"lblNum2", {4155, 0, 345, 1185}, u"", arial48Bold, kBlue, kYellow, single, ac, true, form, nullptr, u"secondo fattore"},
        {u"Label4", {5880, 0, 615, 975}, u"=", arial48Bold, kYellow, {}, none, ac, false, form, nullptr, nullptr},
        {u"Label2", {2400, 0, 615, 975}, u"X", arial48, kYellow, {}, none, ac, false, form, nullptr, nullptr},
        {u"lblNum1", {840, 0, 345, 1185}, u"", arial48Bold, kBlue, kYellow, single, ac, true, form, nullptr, u"primo fattore"},
        {u"lblScore", {1080, 4080, 555, 885}, u"0", times36Bold, {}, {}, single, ac, true, form,
         u"Questo è il tuo punteggio. Forza con il  record", u"risposte esatte, il tuo punteggio"},
        {u"lblMessage", {1680, 2040, 6615, 615}, u"", sans24BoldItalic, kRed, {}, none, ac, false, icon, nullptr, u"esito della risposta"},
        {u"Label6", {240, 3360, 2565, 495}, u"Risposte esatte", sans18, kGreen, {}, single, ac, true, form, nullptr, nullptr},
    };
    return table;
}

// The clock's picture.
inline constexpr char16_t kImageName[] = u"Image1";
inline constexpr Rect kImageRect{480, 1680, 480, 480};
inline constexpr char16_t kImagePicture[] = u"clock";
inline constexpr char16_t kImageTooltip[] = u"Clicca sotto di me per impostare il Timer";

// The buttons and the answer box: one earlier in the design's list lies
// above one later, so they are made from the last to the first.
inline constexpr char16_t kCommand1Name[] = u"Command1";
inline constexpr Rect kCommand1Rect{4680, 5640, 855, 615};

inline const Button kExitButton{u"cmdExit", {7680, 5280, 2055, 1095}, u"E&xit", QColor(192, 0, 192), u"exit", nullptr,
                                u"Ti prego resta ancora, forse riuscirai a farmi uscire ", Pointer::Form};
inline const Button kNextButton{u"cmdNext", {4200, 5280, 1815, 1095}, u"&Nuovo calcolo", QColor(0, 192, 192), u"next",
                                u"next-disabled", u"Go", Pointer::Icon};
inline constexpr Font kButtonFont{u"MS Sans Serif", 8.25, true};
inline constexpr int kButtonPicturePixels = 32;

inline constexpr char16_t kAnswerName[] = u"txtAnswer";
inline constexpr Rect kAnswerRect{8160, 0, 2775, 1200};
inline constexpr Font kAnswerFont{u"Arial", 48, true};
inline constexpr int kAnswerMaxLength = 4;
inline constexpr char16_t kAnswerTooltip[] = u"Inserisci il risultato e  premi il tasto  Invio";

// The menu bar, left to right: one menu with one entry, then three entries.
inline constexpr char16_t kSiteMenu[] = u"Sito del progetto Quorvella";
inline constexpr char16_t kSiteEntry[] = u"Progetto Quorvella";
inline constexpr char16_t kAboutEntry[] = u"Un gioco degli sviluppatori di Quorvella";
inline constexpr char16_t kWriteEntry[] = u"Scrivi agli sviluppatori di Quorvella";
inline constexpr char16_t kNewGameEntry[] = u"nuovo";

// The design's font families and the fonts of a Debian desktop that stand in for them.
struct FontStandIn {
    const char16_t *family;
    const char16_t *standIn;
};
inline constexpr FontStandIn kFontStandIns[] = {
    {u"Arial", u"Liberation Sans"},
    {u"Times New Roman", u"Liberation Serif"},
    {u"MS Sans Serif", u"Liberation Sans"},
    {u"Arial Black", u"Liberation Sans"},
};

} // namespace formtable
