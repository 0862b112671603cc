/*
 * Builds a fixed copy of the game's window from tables of names, places, fonts and colours, and
 * afterwards changes nothing but the clock label. The constructor makes the menu bar, then the
 * banded surface, then the controls as children of that surface, so Qt's parent ownership deletes
 * them with the window. Design values pass through pixels() and makeFont() on their way into the
 * widgets. Font substitutions are not set here by the window itself: call installContentFonts() or
 * an equivalent first, because some labels are sized from font metrics during construction.
 */
#include "contentwindow.h"

#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <optional>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace bench {

namespace {

// Places in twips, 15 to a pixel, as the design gives them.
struct Rect {
    int left, top, width, height;
};

// Integer division, so a remainder would be dropped. The place {10320, 7560, 270, 555} becomes x
// 688, y 504, 18 wide and 37 high.
QRect pixels(Rect r)
{
    return {r.left / 15, r.top / 15, r.width / 15, r.height / 15};
}

struct Font {
    const char16_t *family;
    qreal points;
    bool bold = false;
    bool italic = false;
};

QFont makeFont(const Font &f)
{
    QFont font(QString::fromUtf16(f.family));
    font.setPointSizeF(f.points);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    // This has to follow setBold(), which sets the weight too and would undo it. family() gives
    // the name asked for, not its substitute, so the test holds even when another font is drawn.
    if (font.family() == u"Arial Black"_s)
        font.setWeight(QFont::Black);
    return font;
}

struct Label {
    const char16_t *name;
    Rect rect;
    const char16_t *caption;
    Font font;
    // An empty colour leaves the palette's own in place; an empty background also leaves the label
    // unfilled, so the bands show through.
    std::optional<QColor> text;
    std::optional<QColor> background;
    bool boxed;
    Qt::Alignment alignment;
    bool fitsCaption; // the window writes its caption at start and sizes it to fit
    bool arrowPointer = false;
};

// The background: 256 horizontal bands, the blue rising from top to bottom.
// Only the bands a paint meets are filled.
class Bands final : public QWidget {
public:
    // WA_OpaquePaintEvent stops Qt from clearing the background before a paint, so paintEvent()
    // must cover every pixel of the area. It does, as the last band ends at 256 * h / 256 = h.
    Bands(int tint, QWidget *parent) : QWidget(parent), m_tint(tint) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const QRect area = event->rect();
        const int h = height();
        for (int band = 0; band < 256; ++band) {
            // Each height is the distance to the next band's top, which leaves no gap or overlap
            // when h is not a multiple of 256. With h = 1000, band 0 starts at 0 and is 3 high,
            // and band 1 starts at 3 and is 4 high. Below 256 some bands are 0 high and paint
            // nothing.
            const QRect r(0, band * h / 256, width(), (band + 1) * h / 256 - band * h / 256);
            if (r.intersects(area))
                painter.fillRect(r.intersected(area), QColor(m_tint * 10, m_tint * 10, band));
        }
    }

private:
    // Multiplied by 10 for red and green, so it must stay within 0 to 25 for a valid colour; 3
    // gives 30.
    int m_tint;
};

// Adds four files to the icon under one mode: the name and its -16 variant, each plain and @2x. It
// returns the icon, so calls can be nested to give one icon pictures for several modes, as cmdNext
// does.
QIcon picture(const QString &name, QIcon icon = {}, QIcon::Mode mode = QIcon::Normal)
{
    for (const QString &file : {name, name + u"-16"_s})
        for (const char16_t *density : {u"", u"@2x"})
            icon.addFile(u":/pictures/%1%2.png"_s.arg(file, QString::fromUtf16(density)), {}, mode);
    return icon;
}

QToolButton *makeButton(QWidget *parent, const QString &name, Rect rect, const QString &caption,
                        const QColor &face, const QIcon &icon, const QString &tooltip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setGeometry(pixels(rect));
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(icon);
    button->setIconSize(QSize(32, 32));
    button->setFont(makeFont({u"MS Sans Serif", 8.25, true}));
    button->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, face);
    button->setPalette(palette);
    button->setAutoFillBackground(true);
    button->setToolTip(tooltip);
    // Without a cursor of its own the button would inherit the surface's picture pointer.
    button->setCursor(Qt::ArrowCursor);
    return button;
}

// Hours, minutes and seconds, two digits each: 300 gives 00:05:00. Expects a count that is not
// negative, which countDown() ensures.
QString clockText(int seconds)
{
    return u"%1:%2:%3"_s.arg(seconds / 3600, 2, 10, QChar(u'0')).arg(seconds / 60 % 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

} // namespace

void installContentFonts()
{
    QFont::insertSubstitution(u"Arial"_s, u"Liberation Sans"_s);
    QFont::insertSubstitution(u"Times New Roman"_s, u"Liberation Serif"_s);
    QFont::insertSubstitution(u"MS Sans Serif"_s, u"Liberation Sans"_s);
    QFont::insertSubstitution(u"Arial Black"_s, u"Liberation Sans"_s);
}

ContentWindow::ContentWindow(const ContentTexts &texts)
{
    setWindowTitle(u"Gioca con la Quorvella"_s);
    setWindowIcon(QIcon(u":/pictures/icon-48.png"_s));
    QMenu *site = menuBar()->addMenu(u"Sito del progetto Quorvella"_s);
    site->addAction(u"Progetto Quorvella"_s);
    menuBar()->addAction(u"Un gioco degli sviluppatori di Quorvella"_s);
    menuBar()->addAction(u"Scrivi agli sviluppatori di Quorvella"_s);
    menuBar()->addAction(u"nuovo"_s);

    m_surface = new Bands(texts.stripeTint, this);
    m_surface->setObjectName(u"Tavola"_s);
    m_surface->setCursor(QCursor(QPixmap(u":/pictures/pointer-48.png"_s), 0, 0));
    setCentralWidget(m_surface);
    QWidget *s = m_surface;

    const QColor yellow(255, 255, 0), cyan(0, 255, 255), red(255, 0, 0), blue(0, 0, 255), green(0, 192, 0);
    const auto al = Qt::AlignLeft;
    const auto ac = Qt::AlignHCenter;
    const Font sans24{u"MS Sans Serif", 24};
    const Font sans24Bold{u"MS Sans Serif", 24, true};
    const Font sans24BoldItalic{u"MS Sans Serif", 24, true, true};
    const Font sans18{u"MS Sans Serif", 18};
    const Font arial48{u"Arial", 48};
    const Font arial48Bold{u"Arial", 48, true};
    const Font times36Bold{u"Times New Roman", 36, true};
    const QString name = texts.playerName;
    const QString factor = texts.secondFactor;
    const QString clock = texts.clock;
    // The order of the rows is the order of creation, and later siblings lie on top: lblMessage
    // covers part of Label5. The pointers in shown refer to the local strings above, which outlive
    // the table; null means the row's own caption is used.
    const struct {
        Label label;
        const QString *shown; // a caption the window has written over the design's
    } labels[] = {
        {{u"lblpunti", {10320, 7560, 270, 555}, u"", sans24, yellow, {}, false, al, true}, nullptr},
        {{u"Label13", {8040, 7560, 1965, 555}, u"con punti", sans24, yellow, {}, false, al, false}, nullptr},
        {{u"lblnome", {3240, 7560, 1275, 555}, u"", sans24Bold, yellow, {}, false, al, true}, nullptr},
        {{u"Label12", {120, 7560, 3015, 615}, u"Il record  è di ", sans24, yellow, {}, false, al, false}, nullptr},
        {{u"lblnome1", {240, 6480, 165, 420}, u"", {u"MS Sans Serif", 13.5, true}, cyan, {}, true, al, true}, &name},
        {{u"Label14", {480, 5520, 1425, 420}, u"Sfidante", {u"MS Sans Serif", 13.5}, cyan, {}, true, ac, false}, nullptr},
        {{u"Label5", {2040, 2160, 6615, 615}, u"", sans24BoldItalic, red, {}, false, ac, false, true}, nullptr},
        {{u"lblconto", {0, 2280, 1575, 495}, u"", {u"Arial Black", 12, true}, yellow, {}, true, al, false}, &clock},
        {{u"Label11", {0, 1320, 1575, 375}, u"Tempo restante", {u"MS Sans Serif", 9.75}, yellow, {}, false, al, false}, nullptr},
        {{u"Label3", {7440, 3360, 2340, 495}, u"Risposte totali", sans18, blue, {}, true, al, false}, nullptr},
        {{u"Label1", {3840, 3360, 2520, 495}, u"Risposte errate", sans18, red, {}, true, al, false}, nullptr},
        {{u"lblScore2", {8310, 4080, 555, 885}, u"0", times36Bold, blue, {}, true, ac, false}, nullptr},
        {{u"lblScore1", {4830, 4080, 540, 885}, u"0", times36Bold, red, {}, true, ac, false}, nullptr},
        {{u"lblNum2", {4155, 0, 345, 1185}, u"", arial48Bold, blue, yellow, true, ac, true}, &factor},
        {{u"Label4", {5880, 0, 615, 975}, u"=", arial48Bold, yellow, {}, false, ac, false}, nullptr},
        {{u"Label2", {2400, 0, 615, 975}, u"X", arial48, yellow, {}, false, ac, false}, nullptr},
        {{u"lblNum1", {840, 0, 345, 1185}, u"6", arial48Bold, blue, yellow, true, ac, true}, nullptr},
        {{u"lblScore", {1080, 4080, 555, 885}, u"0", times36Bold, {}, {}, true, ac, false}, nullptr},
        {{u"lblMessage", {1680, 2040, 6615, 615}, u"", sans24BoldItalic, red, {}, false, ac, false, true}, nullptr},
        {{u"Label6", {240, 3360, 2565, 495}, u"Risposte esatte", sans18, green, {}, true, ac, false}, nullptr},
    };
    for (const auto &[d, shown] : labels) {
        auto *label = new QLabel(s);
        label->setObjectName(QString::fromUtf16(d.name));
        label->setGeometry(pixels(d.rect));
        label->setFont(makeFont(d.font));
        label->setTextFormat(Qt::PlainText);
        // The default indent would add space beside the text of a framed label, which the fitted
        // sizes below do not allow for.
        label->setIndent(0);
        QPalette palette = label->palette();
        if (d.text)
            palette.setColor(QPalette::WindowText, *d.text);
        if (d.background) {
            palette.setColor(QPalette::Window, *d.background);
            label->setAutoFillBackground(true);
        }
        label->setPalette(palette);
        if (d.boxed)
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setAlignment(d.alignment | Qt::AlignTop);
        label->setText(shown ? *shown : QString::fromUtf16(d.caption));
        if (d.arrowPointer)
            label->setCursor(Qt::ArrowCursor);
        // Comes after font, frame, alignment and text, since the size is worked out from them. The
        // top left corner stays and the row's width and height are replaced. An empty caption has
        // no text height, so the font's line height keeps the label one line high.
        if (d.fitsCaption) {
            const QFontMetrics metrics = label->fontMetrics();
            const QRect text = metrics.boundingRect(QRect(), int(label->alignment()), label->text());
            const QMargins m = label->contentsMargins();
            label->resize(text.width() + m.left() + m.right(),
                          std::max(text.height(), metrics.height()) + m.top() + m.bottom());
        }
        if (d.name == std::u16string_view(u"lblScore"))
            label->setToolTip(u"Questo è il tuo punteggio. Forza con il  record"_s);
        // countDown() writes through this pointer, so the row named lblconto must stay in the
        // table. The view compares characters, not addresses.
        if (d.name == std::u16string_view(u"lblconto"))
            m_clock = label;
    }

    auto *image = new QLabel(s);
    image->setObjectName(u"Image1"_s);
    image->setGeometry(pixels({480, 1680, 480, 480}));
    image->setPixmap(picture(u"clock"_s).pixmap(image->size(), image->devicePixelRatioF()));
    image->setScaledContents(true);
    image->setToolTip(u"Clicca sotto di me per impostare il Timer"_s);

    auto *command1 = new QPushButton(u"Command1"_s, s);
    command1->setObjectName(u"Command1"_s);
    command1->setGeometry(pixels({4680, 5640, 855, 615}));
    command1->setAutoDefault(false);
    command1->setCursor(Qt::ArrowCursor);
    makeButton(s, u"cmdExit"_s, {7680, 5280, 2055, 1095}, u"E&xit"_s, QColor(192, 0, 192), picture(u"exit"_s),
               u"Ti prego resta ancora, forse riuscirai a farmi uscire "_s);
    // The inner picture() call supplies the normal picture and the outer one adds the disabled
    // picture, which is the one shown as the button starts disabled.
    makeButton(s, u"cmdNext"_s, {4200, 5280, 1815, 1095}, u"&Nuovo calcolo"_s, QColor(0, 192, 192),
               picture(u"next-disabled"_s, picture(u"next"_s), QIcon::Disabled), u"Go"_s)
        ->setEnabled(false);

    m_answer = new QLineEdit(s);
    m_answer->setObjectName(u"txtAnswer"_s);
    m_answer->setGeometry(pixels({8160, 0, 2775, 1200}));
    m_answer->setFont(makeFont({u"Arial", 48, true}));
    m_answer->setMaxLength(4);
    QPalette palette = m_answer->palette();
    palette.setColor(QPalette::Text, blue);
    palette.setColor(QPalette::Base, QColor(255, 255, 128));
    palette.setColor(QPalette::Window, QColor(255, 255, 128));
    m_answer->setPalette(palette);
    m_answer->setAutoFillBackground(true);
    m_answer->setToolTip(u"Inserisci il risultato e  premi il tasto  Invio"_s);
    // The window is not shown yet, so this only marks the box as the one to receive the focus;
    // hasFocus() turns true once the window is active.
    m_answer->setFocus();
}

// Stops at 0, so the label stays at 00:00:00 however many ticks follow. The count starts at 300
// whatever texts.clock says, so the two must agree: after the default 00:05:00 the first tick
// shows 00:04:59.
void ContentWindow::countDown()
{
    m_secondsLeft = std::max(0, m_secondsLeft - 1);
    m_clock->setText(clockText(m_secondsLeft));
}

} // namespace bench
