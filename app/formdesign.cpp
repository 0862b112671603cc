#include "app/formdesign.h"

#include "app/formcontrols.h"
#include "app/windowhints.h"
#include "quiz/spoken.h"

#include <QAction>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace formdesign {

namespace {

struct Rect {
    int left, top, width, height; // twips
};

void place(QWidget *widget, Rect r)
{
    widget->setGeometry(pixels(r.left), pixels(r.top), pixels(r.width), pixels(r.height));
}

// The design's "icon" pointer has had no shape of its own for a long time:
// the system shows its standard arrow, and so do we.
const Qt::CursorShape kIconPointer = Qt::ArrowCursor;

enum class Border { None, Single };
enum class Pointer { Form, Icon }; // the window's own pointer, or the icon pointer

struct FontDesign {
    const char16_t *family;
    qreal points;
    bool bold = false;
    bool italic = false;
};

struct LabelDesign {
    const char16_t *name;
    Rect rect;
    const char16_t *caption;
    FontDesign font;
    std::optional<QColor> text;       // none: the system's label colour
    std::optional<QColor> background; // none: transparent
    Border border;
    Qt::Alignment alignment;
    bool autoSize;
    Pointer pointer;
    const char16_t *tooltip;
    FormLabel *FormControls::*control; // where the window keeps it; none for static captions
    const char16_t *description;       // what a screen reader says the label shows
};

const QColor kYellow(255, 255, 0);
const QColor kCyan(0, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 192, 0);

QFont designFont(const FontDesign &d)
{
    QFont font(QString::fromUtf16(d.family));
    font.setPointSizeF(d.points);
    font.setBold(d.bold);
    font.setItalic(d.italic);
    if (font.family() == u"Arial Black"_s)
        font.setWeight(QFont::Black); // its stand-in at the heaviest weight it has
    return font;
}

// A label's text reaches a screen reader as its accessible name, so a label
// never gets one: a label that shows a value describes its role instead, and
// keeps its tooltip after the role, as a screen reader reads no tooltip
// where there is a description.
FormLabel *makeLabel(QWidget *parent, const LabelDesign &d)
{
    auto *label = new FormLabel(d.autoSize, parent);
    label->setObjectName(QString::fromUtf16(d.name));
    place(label, d.rect);
    label->setFont(designFont(d.font));
    QPalette palette = label->palette();
    if (d.text)
        palette.setColor(QPalette::WindowText, *d.text);
    if (d.background) {
        palette.setColor(QPalette::Window, *d.background);
        label->setAutoFillBackground(true);
    }
    label->setPalette(palette);
    if (d.border == Border::Single)
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setAlignment(d.alignment | Qt::AlignTop);
    label->setText(QString::fromUtf16(d.caption));
    if (d.pointer == Pointer::Icon)
        label->setCursor(kIconPointer);
    if (d.tooltip)
        label->setToolTip(QString::fromUtf16(d.tooltip));
    if (d.description)
        label->setAccessibleDescription(
            spoken::sentences({QString::fromUtf16(d.description), label->toolTip()}));
    return label;
}

// A picture in its two sizes, each also at twice the pixels for high-density
// screens: Qt picks the one that fits the size and the screen.
void addPicture(QIcon &icon, const QString &name, QIcon::Mode mode)
{
    for (const QString &file : {name, name + u"-16"_s})
        for (const char16_t *density : {u"", u"@2x"})
            icon.addFile(u":/pictures/%1%2.png"_s.arg(file, QString::fromUtf16(density)), {}, mode);
}

QIcon buttonIcon(const QString &normal, const QString &disabled = {})
{
    QIcon icon;
    addPicture(icon, normal, QIcon::Normal);
    if (!disabled.isEmpty())
        addPicture(icon, disabled, QIcon::Disabled);
    return icon;
}

// Over a button the pointer is the plain arrow, not the pencil of the surface.
void useButtonPointer(QAbstractButton *button)
{
    button->setCursor(Qt::ArrowCursor);
}

// A graphical command button: its picture centred above its caption, on its
// own background colour. A screen reader reads it by its caption.
FormButton *makeGraphicalButton(QWidget *parent, const QString &name, Rect rect, const QString &caption,
                                const QColor &background, const QIcon &icon, const QString &tooltip)
{
    auto *button = new FormButton(parent);
    button->setObjectName(name);
    place(button, rect);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(icon);
    button->setIconSize(QSize(32, 32));
    button->setFont(designFont({u"MS Sans Serif", 8.25, true}));
    button->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, background);
    button->setPalette(palette);
    button->setAutoFillBackground(true);
    button->setToolTip(tooltip);
    useButtonPointer(button);
    return button;
}

} // namespace

QString windowCaption()
{
    return u"Gioca con la Quorvella"_s;
}

QString minimisedCaption()
{
    return u"Giocare con la tavola pitagorica"_s;
}

FormControls buildControls(QMainWindow *window)
{
    FormControls c;
    c.surface = new FormSurface(window);
    c.surface->setObjectName(u"Tavola"_s);
    c.surface->setCursor(QCursor(QPixmap(u":/pictures/pointer-48.png"_s), 0, 0)); // the pencil's point
    window->setWindowIcon(QIcon(u":/pictures/icon-48.png"_s));
    windowhints::forbidUserMoves(window);
    QWidget *s = c.surface;

    // Labels and the image are painted on the surface, beneath every button
    // and the answer box, so they are made first.
    const auto al = Qt::AlignLeft;
    const auto ac = Qt::AlignHCenter;
    const auto none = Border::None;
    const auto single = Border::Single;
    const auto form = Pointer::Form;
    const auto icon = Pointer::Icon;
    const FontDesign sans24{u"MS Sans Serif", 24};
    const FontDesign sans24Bold{u"MS Sans Serif", 24, true};
    const FontDesign sans24BoldItalic{u"MS Sans Serif", 24, true, true};
    const FontDesign sans18{u"MS Sans Serif", 18};
    const FontDesign arial48{u"Arial", 48};
    const FontDesign arial48Bold{u"Arial", 48, true};
    const FontDesign times36Bold{u"Times New Roman", 36, true};
    using F = FormControls;
    const LabelDesign labels[] = {
        {u"lblpunti", {10320, 7560, 270, 555}, u"0", sans24, kYellow, {}, none, al, true, form, nullptr, &F::lblpunti, u"punteggio del record"},
        {u"Label13", {8040, 7560, 1965, 555}, u"con punti", sans24, kYellow, {}, none, al, true, form, nullptr, nullptr, nullptr},
        {u"lblnome", {3240, 7560, 1275, 555}, u"nome", sans24Bold, kYellow, {}, none, al, true, form, nullptr, &F::lblnome, u"nome di chi ha il record"},
        {u"Label12", {120, 7560, 3015, 615}, u"Il record  è di ", sans24, kYellow, {}, none, al, false, form, nullptr, nullptr, nullptr},
        {u"lblnome1", {240, 6480, 165, 420}, u"", {u"MS Sans Serif", 13.5, true}, kCyan, {}, single, al, true, form, nullptr, &F::lblnome1, u"nome dello sfidante"},
        {u"Label14", {480, 5520, 1425, 420}, u"Sfidante", {u"MS Sans Serif", 13.5}, kCyan, {}, single, ac, true, form, nullptr, nullptr, nullptr},
        {u"Label5", {2040, 2160, 6615, 615}, u"", sans24BoldItalic, kRed, {}, none, ac, false, icon, nullptr, nullptr, nullptr},
        {u"lblconto", {0, 2280, 1575, 495}, u"00.00.00", {u"Arial Black", 12, true}, kYellow, {}, single, al, false, form, nullptr, &F::lblconto, u"tempo restante"},
        {u"Label11", {0, 1320, 1575, 375}, u"Tempo restante", {u"MS Sans Serif", 9.75}, kYellow, {}, none, al, false, form, nullptr, nullptr, nullptr},
        {u"Label3", {7440, 3360, 2340, 495}, u"Risposte totali", sans18, kBlue, {}, single, al, true, form, nullptr, nullptr, nullptr},
        {u"Label1", {3840, 3360, 2520, 495}, u"Risposte errate", sans18, kRed, {}, single, al, true, form, nullptr, nullptr, nullptr},
        {u"lblScore2", {8310, 4080, 555, 885}, u"0", times36Bold, kBlue, {}, single, ac, true, form, nullptr, &F::lblScore2, u"risposte totali"},
        {u"lblScore1", {4830, 4080, 540, 885}, u"0", times36Bold, kRed, {}, single, ac, true, form, nullptr, &F::lblScore1, u"risposte errate"},
        {u"lblNum2", {4155, 0, 345, 1185}, u"", arial48Bold, kBlue, kYellow, single, ac, true, form, nullptr, &F::lblNum2, u"secondo fattore"},
        {u"Label4", {5880, 0, 615, 975}, u"=", arial48Bold, kYellow, {}, none, ac, false, form, nullptr, nullptr, nullptr},
        {u"Label2", {2400, 0, 615, 975}, u"X", arial48, kYellow, {}, none, ac, false, form, nullptr, nullptr, nullptr},
        {u"lblNum1", {840, 0, 345, 1185}, u"", arial48Bold, kBlue, kYellow, single, ac, true, form, nullptr, &F::lblNum1, u"primo fattore"},
        {u"lblScore", {1080, 4080, 555, 885}, u"0", times36Bold, {}, {}, single, ac, true, form,
         u"Questo è il tuo punteggio. Forza con il  record", &F::lblScore, u"risposte esatte, il tuo punteggio"},
        {u"lblMessage", {1680, 2040, 6615, 615}, u"", sans24BoldItalic, kRed, {}, none, ac, false, icon, nullptr, &F::lblMessage, u"esito della risposta"},
        {u"Label6", {240, 3360, 2565, 495}, u"Risposte esatte", sans18, kGreen, {}, single, ac, true, form, nullptr, nullptr, nullptr},
    };
    for (const LabelDesign &design : labels) {
        FormLabel *label = makeLabel(s, design);
        if (design.control)
            c.*design.control = label;
    }

    c.Image1 = new QLabel(s);
    c.Image1->setObjectName(u"Image1"_s);
    place(c.Image1, {480, 1680, 480, 480});
    // Drawn for the screen's pixels: the picture at twice the pixels where a
    // pixel has two or more device pixels.
    QIcon clock;
    addPicture(clock, u"clock"_s, QIcon::Normal);
    c.Image1->setPixmap(clock.pixmap(c.Image1->size(), c.Image1->devicePixelRatioF()));
    c.Image1->setScaledContents(true);
    c.Image1->setToolTip(u"Clicca sotto di me per impostare il Timer"_s);
    c.Image1->setAccessibleName(u"orologio"_s); // a picture: it has no text a name could hide

    // The buttons and the answer box: one earlier in the design's list lies
    // above one later, so they are made from the last to the first.
    c.Command1 = new QPushButton(u"Command1"_s, s);
    c.Command1->setObjectName(u"Command1"_s);
    place(c.Command1, {4680, 5640, 855, 615});
    c.Command1->setAutoDefault(false);
    useButtonPointer(c.Command1);

    c.cmdExit = makeGraphicalButton(s, u"cmdExit"_s, {7680, 5280, 2055, 1095}, u"E&xit"_s,
                                    QColor(192, 0, 192), buttonIcon(u"exit"_s),
                                    u"Ti prego resta ancora, forse riuscirai a farmi uscire "_s);

    auto *next = makeGraphicalButton(s, u"cmdNext"_s, {4200, 5280, 1815, 1095}, u"&Nuovo calcolo"_s,
                                     QColor(0, 192, 192), buttonIcon(u"next"_s, u"next-disabled"_s),
                                     u"Go"_s);
    next->setCursor(kIconPointer);
    next->setEnabled(false);
    // The pressed picture shows while the button is held down.
    const QIcon normalIcon = next->icon();
    const QIcon pressedIcon = buttonIcon(u"next-pressed"_s);
    QObject::connect(next, &QToolButton::pressed, next, [next, pressedIcon] { next->setIcon(pressedIcon); });
    QObject::connect(next, &QToolButton::released, next, [next, normalIcon] { next->setIcon(normalIcon); });
    c.cmdNext = next;

    c.txtAnswer = new QLineEdit(s);
    c.txtAnswer->setObjectName(u"txtAnswer"_s);
    place(c.txtAnswer, {8160, 0, 2775, 1200});
    c.txtAnswer->setFont(designFont({u"Arial", 48, true}));
    c.txtAnswer->setMaxLength(4);
    QPalette answerPalette = c.txtAnswer->palette();
    answerPalette.setColor(QPalette::Text, kBlue);
    answerPalette.setColor(QPalette::Base, QColor(255, 255, 128));
    // Filled edge to edge, so the blinking cursor repaints the box alone and
    // not the stripes beneath it.
    answerPalette.setColor(QPalette::Window, QColor(255, 255, 128));
    c.txtAnswer->setPalette(answerPalette);
    c.txtAnswer->setAutoFillBackground(true);
    c.txtAnswer->setToolTip(u"Inserisci il risultato e  premi il tasto  Invio"_s);
    c.txtAnswer->setAccessibleName(u"risultato"_s);
    // Only single typed keys go into the box: no composed input bypasses its
    // filter, and a drop onto the window changes nothing.
    c.txtAnswer->setAttribute(Qt::WA_InputMethodEnabled, false);
    c.txtAnswer->setAcceptDrops(false);
    c.txtAnswer->setValidator(new AnswerEntryValidator(c.txtAnswer));

    // Focus order by tab index: cmdExit, cmdNext (while enabled), txtAnswer, Command1.
    QWidget::setTabOrder(c.cmdExit, c.cmdNext);
    QWidget::setTabOrder(c.cmdNext, c.txtAnswer);
    QWidget::setTabOrder(c.txtAnswer, c.Command1);
    return c;
}

FormMenus buildMenuBar(QMenuBar *menuBar)
{
    QMenu *wp = menuBar->addMenu(u"Sito del progetto Quorvella"_s);
    wp->setObjectName(u"wp"_s);
    wp->menuAction()->setObjectName(u"wp"_s);
    wp->addAction(u"Progetto Quorvella"_s)->setObjectName(u"v"_s);
    menuBar->addAction(u"Un gioco degli sviluppatori di Quorvella"_s)->setObjectName(u"Ciao"_s);
    menuBar->addAction(u"Scrivi agli sviluppatori di Quorvella"_s)->setObjectName(u"a"_s);
    FormMenus menus;
    menus.next = menuBar->addAction(u"nuovo"_s);
    menus.next->setObjectName(u"Next"_s);
    return menus;
}

void setRestoredClientSize(QMainWindow *window)
{
    const int menuHeight = window->menuBar()->sizeHint().height();
    window->resize(pixels(kClientWidthTwips), pixels(kClientHeightTwips) + menuHeight);
}

void installFontSubstitutions()
{
    QFont::insertSubstitution(u"Arial"_s, u"Liberation Sans"_s);
    QFont::insertSubstitution(u"Times New Roman"_s, u"Liberation Serif"_s);
    QFont::insertSubstitution(u"MS Sans Serif"_s, u"Liberation Sans"_s);
    QFont::insertSubstitution(u"Arial Black"_s, u"Liberation Sans"_s);
}

} // namespace formdesign
