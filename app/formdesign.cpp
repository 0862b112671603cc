#include "app/formdesign.h"

#include "app/formcontrols.h"
#include "app/formtable.h"
#include "app/windowhints.h"
#include "quiz/spoken.h"

#include <QAction>
#include <QCursor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace formdesign {

namespace {

using formtable::Border;
using formtable::Pointer;
using formtable::Rect;

void place(QWidget *widget, Rect r)
{
    widget->setGeometry(formtable::toPixels(r));
}

// The design's "icon" pointer has had no shape of its own for a long time:
// the system shows its standard arrow, and so do we.
const Qt::CursorShape kIconPointer = Qt::ArrowCursor;

QFont designFont(const formtable::Font &d)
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
FormLabel *makeLabel(QWidget *parent, const formtable::Label &d)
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
FormButton *makeGraphicalButton(QWidget *parent, const formtable::Button &d)
{
    auto *button = new FormButton(parent);
    button->setObjectName(QString::fromUtf16(d.name));
    place(button, d.rect);
    button->setText(QString::fromUtf16(d.caption));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(d.disabledPicture ? buttonIcon(QString::fromUtf16(d.picture), QString::fromUtf16(d.disabledPicture))
                                      : buttonIcon(QString::fromUtf16(d.picture)));
    button->setIconSize(QSize(formtable::kButtonPicturePixels, formtable::kButtonPicturePixels));
    button->setFont(designFont(formtable::kButtonFont));
    button->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, d.face);
    button->setPalette(palette);
    button->setAutoFillBackground(true);
    button->setToolTip(QString::fromUtf16(d.tooltip));
    if (d.pointer == Pointer::Icon)
        button->setCursor(kIconPointer);
    else
        useButtonPointer(button);
    return button;
}

} // namespace

QString windowCaption()
{
    return QString::fromUtf16(formtable::kWindowCaption);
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
    using F = FormControls;
    const QHash<QString, FormLabel *FormControls::*> kept = {
        {u"lblpunti"_s, &F::lblpunti},   {u"lblnome"_s, &F::lblnome},     {u"lblnome1"_s, &F::lblnome1},
        {u"lblconto"_s, &F::lblconto},   {u"lblScore2"_s, &F::lblScore2}, {u"lblScore1"_s, &F::lblScore1},
        {u"lblNum2"_s, &F::lblNum2},     {u"lblNum1"_s, &F::lblNum1},     {u"lblScore"_s, &F::lblScore},
        {u"lblMessage"_s, &F::lblMessage},
    };
    for (const formtable::Label &design : formtable::labels()) {
        FormLabel *label = makeLabel(s, design);
        if (const auto control = kept.value(label->objectName()))
            c.*control = label;
    }

    c.Image1 = new QLabel(s);
    c.Image1->setObjectName(QString::fromUtf16(formtable::kImageName));
    place(c.Image1, formtable::kImageRect);
    // Drawn for the screen's pixels: the picture at twice the pixels where a
    // pixel has two or more device pixels.
    QIcon clock;
    addPicture(clock, QString::fromUtf16(formtable::kImagePicture), QIcon::Normal);
    c.Image1->setPixmap(clock.pixmap(c.Image1->size(), c.Image1->devicePixelRatioF()));
    c.Image1->setScaledContents(true);
    c.Image1->setToolTip(QString::fromUtf16(formtable::kImageTooltip));
    c.Image1->setAccessibleName(u"orologio"_s); // a picture: it has no text a name could hide

    // The buttons and the answer box: one earlier in the design's list lies
    // above one later, so they are made from the last to the first.
    const QString command1 = QString::fromUtf16(formtable::kCommand1Name);
    c.Command1 = new QPushButton(command1, s);
    c.Command1->setObjectName(command1);
    place(c.Command1, formtable::kCommand1Rect);
    c.Command1->setAutoDefault(false);
    useButtonPointer(c.Command1);

    c.cmdExit = makeGraphicalButton(s, formtable::kExitButton);

    auto *next = makeGraphicalButton(s, formtable::kNextButton);
    next->setEnabled(false);
    // The pressed picture shows while the button is held down.
    const QIcon normalIcon = next->icon();
    const QIcon pressedIcon = buttonIcon(u"next-pressed"_s);
    QObject::connect(next, &QToolButton::pressed, next, [next, pressedIcon] { next->setIcon(pressedIcon); });
    QObject::connect(next, &QToolButton::released, next, [next, normalIcon] { next->setIcon(normalIcon); });
    c.cmdNext = next;

    c.txtAnswer = new QLineEdit(s);
    c.txtAnswer->setObjectName(QString::fromUtf16(formtable::kAnswerName));
    place(c.txtAnswer, formtable::kAnswerRect);
    c.txtAnswer->setFont(designFont(formtable::kAnswerFont));
    c.txtAnswer->setMaxLength(formtable::kAnswerMaxLength);
    QPalette answerPalette = c.txtAnswer->palette();
    answerPalette.setColor(QPalette::Text, formtable::kBlue);
    answerPalette.setColor(QPalette::Base, formtable::kAnswerBase);
    // Filled edge to edge, so the blinking cursor repaints the box alone and
    // not the stripes beneath it.
    answerPalette.setColor(QPalette::Window, formtable::kAnswerBase);
    c.txtAnswer->setPalette(answerPalette);
    c.txtAnswer->setAutoFillBackground(true);
    c.txtAnswer->setToolTip(QString::fromUtf16(formtable::kAnswerTooltip));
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
    QMenu *wp = menuBar->addMenu(QString::fromUtf16(formtable::kSiteMenu));
    wp->setObjectName(u"wp"_s);
    wp->menuAction()->setObjectName(u"wp"_s);
    wp->addAction(QString::fromUtf16(formtable::kSiteEntry))->setObjectName(u"v"_s);
    menuBar->addAction(QString::fromUtf16(formtable::kAboutEntry))->setObjectName(u"Ciao"_s);
    menuBar->addAction(QString::fromUtf16(formtable::kWriteEntry))->setObjectName(u"a"_s);
    FormMenus menus;
    menus.next = menuBar->addAction(QString::fromUtf16(formtable::kNewGameEntry));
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
    for (const formtable::FontStandIn &standIn : formtable::kFontStandIns)
        QFont::insertSubstitution(QString::fromUtf16(standIn.family), QString::fromUtf16(standIn.standIn));
}

} // namespace formdesign
