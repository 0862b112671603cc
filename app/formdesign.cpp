#include "app/formdesign.h"

#include "app/formcontrols.h"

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

QFont designFont(const QString &family, qreal points, bool bold = false, bool italic = false)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    if (family == u"Arial Black"_s)
        font.setWeight(QFont::Black); // the heaviest weight its stand-in has
    return font;
}

// The pointer of the message labels and of cmdNext: the system's "icon" pointer.
const Qt::CursorShape kIconPointer = Qt::PointingHandCursor;

enum class Border { None, Single };

struct LabelDesign {
    const char16_t *name;
    Rect rect;
    const char16_t *caption;
    const char16_t *family;
    qreal points;
    bool bold;
    bool italic;
    std::optional<QColor> text;       // none: the system's label colour
    std::optional<QColor> background; // none: transparent
    Border border;
    Qt::Alignment alignment;
    bool autoSize;
    const char16_t *description; // what a screen reader says the label shows; none for static captions
};

const QColor kYellow(255, 255, 0);
const QColor kCyan(0, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 192, 0);

FormLabel *makeLabel(QWidget *parent, const LabelDesign &d)
{
    auto *label = new FormLabel(d.autoSize, parent);
    label->setObjectName(QString::fromUtf16(d.name));
    place(label, d.rect);
    label->setFont(designFont(QString::fromUtf16(d.family), d.points, d.bold, d.italic));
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
    if (d.description)
        label->setAccessibleDescription(QString::fromUtf16(d.description));
    return label;
}

QIcon buttonIcon(const QString &normal, const QString &disabled = {})
{
    QIcon icon;
    icon.addFile(u":/pictures/%1.png"_s.arg(normal), {}, QIcon::Normal);
    icon.addFile(u":/pictures/%1-16.png"_s.arg(normal), {}, QIcon::Normal);
    if (!disabled.isEmpty()) {
        icon.addFile(u":/pictures/%1.png"_s.arg(disabled), {}, QIcon::Disabled);
        icon.addFile(u":/pictures/%1-16.png"_s.arg(disabled), {}, QIcon::Disabled);
    }
    return icon;
}

// A graphical command button: its picture centred above its caption, on its
// own background colour.
QToolButton *makeGraphicalButton(QWidget *parent, const QString &name, Rect rect, const QString &caption,
                                 const QColor &background, const QIcon &icon, const QString &tooltip,
                                 const QString &accessibleName)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    place(button, rect);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(icon);
    button->setIconSize(QSize(32, 32));
    button->setFont(designFont(u"MS Sans Serif"_s, 8.25, true));
    button->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, background);
    button->setPalette(palette);
    button->setAutoFillBackground(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(accessibleName);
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
    c.surface->setCursor(QCursor(QPixmap(u":/pictures/pointer-48.png"_s), 0, 0));
    window->setWindowIcon(QIcon(u":/pictures/icon-48.png"_s));
    QWidget *s = c.surface;

    // Labels and the image lie on the window's own surface, beneath every
    // windowed control, so they are made first.
    const auto al = Qt::AlignLeft;
    const auto ac = Qt::AlignHCenter;
    const LabelDesign labels[] = {
        {u"lblpunti", {10320, 7560, 270, 555}, u"0", u"MS Sans Serif", 24, false, false, kYellow, {}, Border::None, al, true, u"punteggio del record"},
        {u"Label13", {8040, 7560, 1965, 555}, u"con punti", u"MS Sans Serif", 24, false, false, kYellow, {}, Border::None, al, true, nullptr},
        {u"lblnome", {3240, 7560, 1275, 555}, u"nome", u"MS Sans Serif", 24, true, false, kYellow, {}, Border::None, al, true, u"nome di chi ha il record"},
        {u"Label12", {120, 7560, 3015, 615}, u"Il record  è di ", u"MS Sans Serif", 24, false, false, kYellow, {}, Border::None, al, false, nullptr},
        {u"lblnome1", {240, 6480, 165, 420}, u"", u"MS Sans Serif", 13.5, true, false, kCyan, {}, Border::Single, al, true, u"nome dello sfidante"},
        {u"Label14", {480, 5520, 1425, 420}, u"Sfidante", u"MS Sans Serif", 13.5, false, false, kCyan, {}, Border::Single, ac, true, nullptr},
        {u"Label5", {2040, 2160, 6615, 615}, u"", u"MS Sans Serif", 24, true, true, kRed, {}, Border::None, ac, false, nullptr},
        {u"lblconto", {0, 2280, 1575, 495}, u"00.00.00", u"Arial Black", 12, true, false, kYellow, {}, Border::Single, al, false, u"tempo restante"},
        {u"Label11", {0, 1320, 1575, 375}, u"Tempo restante", u"MS Sans Serif", 9.75, false, false, kYellow, {}, Border::None, al, false, nullptr},
        {u"Label3", {7440, 3360, 2340, 495}, u"Risposte totali", u"MS Sans Serif", 18, false, false, kBlue, {}, Border::Single, al, true, nullptr},
        {u"Label1", {3840, 3360, 2520, 495}, u"Risposte errate", u"MS Sans Serif", 18, false, false, kRed, {}, Border::Single, al, true, nullptr},
        {u"lblScore2", {8310, 4080, 555, 885}, u"0", u"Times New Roman", 36, true, false, kBlue, {}, Border::Single, ac, true, u"risposte totali"},
        {u"lblScore1", {4830, 4080, 540, 885}, u"0", u"Times New Roman", 36, true, false, kRed, {}, Border::Single, ac, true, u"risposte errate"},
        {u"lblNum2", {4155, 0, 345, 1185}, u"", u"Arial", 48, true, false, kBlue, kYellow, Border::Single, ac, true, u"secondo fattore"},
        {u"Label4", {5880, 0, 615, 975}, u"=", u"Arial", 48, true, false, kYellow, {}, Border::None, ac, false, nullptr},
        {u"Label2", {2400, 0, 615, 975}, u"X", u"Arial", 48, false, false, kYellow, {}, Border::None, ac, false, nullptr},
        {u"lblNum1", {840, 0, 345, 1185}, u"", u"Arial", 48, true, false, kBlue, kYellow, Border::Single, ac, true, u"primo fattore"},
        {u"lblScore", {1080, 4080, 555, 885}, u"0", u"Times New Roman", 36, true, false, {}, {}, Border::Single, ac, true, u"risposte esatte, il tuo punteggio"},
        {u"lblMessage", {1680, 2040, 6615, 615}, u"", u"MS Sans Serif", 24, true, true, kRed, {}, Border::None, ac, false, u"esito della risposta"},
        {u"Label6", {240, 3360, 2565, 495}, u"Risposte esatte", u"MS Sans Serif", 18, false, false, kGreen, {}, Border::Single, ac, true, nullptr},
    };
    for (const LabelDesign &design : labels) {
        FormLabel *label = makeLabel(s, design);
        const QString name = label->objectName();
        if (name == u"lblpunti"_s) c.lblpunti = label;
        else if (name == u"lblnome"_s) c.lblnome = label;
        else if (name == u"lblnome1"_s) c.lblnome1 = label;
        else if (name == u"lblconto"_s) c.lblconto = label;
        else if (name == u"lblScore"_s) c.lblScore = label;
        else if (name == u"lblScore1"_s) c.lblScore1 = label;
        else if (name == u"lblScore2"_s) c.lblScore2 = label;
        else if (name == u"lblNum1"_s) c.lblNum1 = label;
        else if (name == u"lblNum2"_s) c.lblNum2 = label;
        else if (name == u"lblMessage"_s) c.lblMessage = label;
        else if (name == u"Label5"_s || name == u"lblMessage"_s) label->setCursor(kIconPointer);
    }
    c.lblMessage->setCursor(kIconPointer);
    c.lblScore->setToolTip(u"Questo è il tuo punteggio. Forza con il  record"_s);

    c.Image1 = new QLabel(s);
    c.Image1->setObjectName(u"Image1"_s);
    place(c.Image1, {480, 1680, 480, 480});
    c.Image1->setPixmap(QPixmap(u":/pictures/clock.png"_s));
    c.Image1->setScaledContents(true);
    c.Image1->setToolTip(u"Clicca sotto di me per impostare il Timer"_s);
    c.Image1->setAccessibleName(u"orologio"_s);

    // Windowed controls: one earlier in the design's list lies above one
    // later, so they are made from the last to the first.
    c.Command1 = new QPushButton(u"Command1"_s, s);
    c.Command1->setObjectName(u"Command1"_s);
    place(c.Command1, {4680, 5640, 855, 615});
    c.Command1->setAutoDefault(false);

    c.cmdExit = makeGraphicalButton(s, u"cmdExit"_s, {7680, 5280, 2055, 1095}, u"E&xit"_s,
                                    QColor(192, 0, 192), buttonIcon(u"exit"_s),
                                    u"Ti prego resta ancora, forse riuscirai a farmi uscire "_s, u"esci"_s);

    auto *next = makeGraphicalButton(s, u"cmdNext"_s, {4200, 5280, 1815, 1095}, u"&Nuovo calcolo"_s,
                                     QColor(0, 192, 192), buttonIcon(u"next"_s, u"next-disabled"_s),
                                     u"Go"_s, u"nuovo calcolo"_s);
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
    c.txtAnswer->setFont(designFont(u"Arial"_s, 48, true));
    c.txtAnswer->setMaxLength(4);
    QPalette answerPalette = c.txtAnswer->palette();
    answerPalette.setColor(QPalette::Text, kBlue);
    answerPalette.setColor(QPalette::Base, QColor(255, 255, 128));
    c.txtAnswer->setPalette(answerPalette);
    c.txtAnswer->setToolTip(u"Inserisci il risultato e  premi il tasto  Invio"_s);
    c.txtAnswer->setAccessibleName(u"risultato"_s);
    // Only single typed keys go into the box: no composed input bypasses its filter.
    c.txtAnswer->setAttribute(Qt::WA_InputMethodEnabled, false);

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
