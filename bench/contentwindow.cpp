#include "contentwindow.h"

#include "app/formtable.h"

#include <QCursor>
#include <QFont>
#include <QHash>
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

using namespace Qt::Literals::StringLiterals;

namespace bench {

namespace {

QFont makeFont(const formtable::Font &f)
{
    QFont font(QString::fromUtf16(f.family));
    font.setPointSizeF(f.points);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    // This must follow setBold, which sets the weight itself to bold or normal and would undo the
    // black one.
    if (font.family() == u"Arial Black"_s)
        font.setWeight(QFont::Black);
    return font;
}

// The background: 256 horizontal bands, the blue rising from top to bottom.
// Only the bands a paint meets are filled.
class Bands final : public QWidget {
public:
    // The attribute tells Qt not to erase the background before a paint, so paintEvent must cover
    // every pixel of the area it is given.
    Bands(int tint, QWidget *parent) : QWidget(parent), m_tint(tint) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const QRect area = event->rect();
        const int h = height();
        for (int band = 0; band < 256; ++band) {
            // Each height is the difference of two rounded edges, so the bands meet without gaps
            // and the last ends exactly at h. With h = 1000, band 0 covers 0 to 3 and is 3 high,
            // band 1 starts at 3 and is 4 high. Below 256 pixels some bands have no height.
            const QRect r(0, band * h / 256, width(), (band + 1) * h / 256 - band * h / 256);
            if (r.intersects(area))
                painter.fillRect(r.intersected(area), QColor(m_tint * 10, m_tint * 10, band));
        }
    }

private:
    // Red and green are ten times this, so 3 gives 30 for both; above 25 they would leave the 0 to
    // 255 range.
    int m_tint;
};

// Adds up to four files to the icon passed in, the plain and "-16" names each with and without
// "@2x", and returns the result. Passing an icon back in with another mode therefore keeps its
// earlier pictures.
QIcon picture(const QString &name, QIcon icon = {}, QIcon::Mode mode = QIcon::Normal)
{
    for (const QString &file : {name, name + u"-16"_s})
        for (const char16_t *density : {u"", u"@2x"})
            icon.addFile(u":/pictures/%1%2.png"_s.arg(file, QString::fromUtf16(density)), {}, mode);
    return icon;
}

QToolButton *makeButton(QWidget *parent, const formtable::Button &d)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromUtf16(d.name));
    button->setGeometry(formtable::toPixels(d.rect));
    button->setText(QString::fromUtf16(d.caption));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QIcon icon = picture(QString::fromUtf16(d.picture));
    // Without a disabled picture, Qt derives the greyed look from the normal one.
    if (d.disabledPicture)
        icon = picture(QString::fromUtf16(d.disabledPicture), icon, QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(formtable::kButtonPicturePixels, formtable::kButtonPicturePixels));
    button->setFont(makeFont(formtable::kButtonFont));
    button->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, d.face);
    button->setPalette(palette);
    button->setAutoFillBackground(true);
    button->setToolTip(QString::fromUtf16(d.tooltip));
    button->setCursor(Qt::ArrowCursor);
    return button;
}

QString clockText(int seconds)
{
    // 299 seconds give 0, 4 and 59, shown as "00:04:59".
    return u"%1:%2:%3"_s.arg(seconds / 3600, 2, 10, QChar(u'0')).arg(seconds / 60 % 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

} // namespace

void installContentFonts()
{
    for (const formtable::FontStandIn &standIn : formtable::kFontStandIns)
        QFont::insertSubstitution(QString::fromUtf16(standIn.family), QString::fromUtf16(standIn.standIn));
}

ContentWindow::ContentWindow(const ContentTexts &texts)
{
    setWindowTitle(QString::fromUtf16(formtable::kWindowCaption));
    setWindowIcon(QIcon(u":/pictures/icon-48.png"_s));
    QMenu *site = menuBar()->addMenu(QString::fromUtf16(formtable::kSiteMenu));
    site->addAction(QString::fromUtf16(formtable::kSiteEntry));
    menuBar()->addAction(QString::fromUtf16(formtable::kAboutEntry));
    menuBar()->addAction(QString::fromUtf16(formtable::kWriteEntry));
    menuBar()->addAction(QString::fromUtf16(formtable::kNewGameEntry));

    m_surface = new Bands(texts.stripeTint, this);
    m_surface->setObjectName(u"Tavola"_s);
    // Children without a cursor of their own inherit this pointer, which is why the buttons and
    // some labels set the arrow. The hot spot is the top left corner.
    m_surface->setCursor(QCursor(QPixmap(u":/pictures/pointer-48.png"_s), 0, 0));
    setCentralWidget(m_surface);
    QWidget *s = m_surface;

    // The captions the window writes over the design's at its first
    // question, for a player with no stored record; those that size
    // themselves to their caption are sized to these.
    const QHash<QString, QString> shown = {
        {u"lblpunti"_s, QString()},         {u"lblnome"_s, QString()},
        {u"lblnome1"_s, texts.playerName},  {u"lblconto"_s, texts.clock},
        {u"lblNum2"_s, texts.secondFactor}, {u"lblNum1"_s, u"6"_s},
    };
    for (const formtable::Label &d : formtable::labels()) {
        const QString name = QString::fromUtf16(d.name);
        auto *label = new QLabel(s);
        label->setObjectName(name);
        label->setGeometry(formtable::toPixels(d.rect));
        label->setFont(makeFont(d.font));
        label->setTextFormat(Qt::PlainText);
        // A framed QLabel otherwise indents its text by default.
        label->setIndent(0);
        QPalette palette = label->palette();
        if (d.text)
            palette.setColor(QPalette::WindowText, *d.text);
        // Labels without a background colour stay unfilled, so the bands show through.
        if (d.background) {
            palette.setColor(QPalette::Window, *d.background);
            label->setAutoFillBackground(true);
        }
        label->setPalette(palette);
        if (d.border == formtable::Border::Single)
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setAlignment(d.alignment | Qt::AlignTop);
        // Tests for the name, not for a non-empty text, because an empty entry means the caption
        // is blanked.
        const bool written = shown.contains(name);
        label->setText(written ? shown.value(name) : QString::fromUtf16(d.caption));
        if (d.pointer == formtable::Pointer::Icon)
            label->setCursor(Qt::ArrowCursor);
        // Font, frame and text must be set by now, as all three enter the size. An empty text
        // measures no height, so the font's height keeps the label one line tall.
        if (d.autoSize && written) {
            const QFontMetrics metrics = label->fontMetrics();
            const QRect text = metrics.boundingRect(QRect(), int(label->alignment()), label->text());
            const QMargins m = label->contentsMargins();
            label->resize(text.width() + m.left() + m.right(),
                          std::max(text.height(), metrics.height()) + m.top() + m.bottom());
        }
        if (d.tooltip)
            label->setToolTip(QString::fromUtf16(d.tooltip));
        // countDown writes through this pointer, so the table must keep a label of this name.
        if (name == u"lblconto")
            m_clock = label;
    }

    auto *image = new QLabel(s);
    image->setObjectName(QString::fromUtf16(formtable::kImageName));
    image->setGeometry(formtable::toPixels(formtable::kImageRect));
    // Asks for the pixels the screen's density needs; setScaledContents then stretches the picture
    // to the label if its size differs.
    image->setPixmap(picture(QString::fromUtf16(formtable::kImagePicture)).pixmap(image->size(), image->devicePixelRatioF()));
    image->setScaledContents(true);
    image->setToolTip(QString::fromUtf16(formtable::kImageTooltip));

    const QString command1Name = QString::fromUtf16(formtable::kCommand1Name);
    auto *command1 = new QPushButton(command1Name, s);
    command1->setObjectName(command1Name);
    command1->setGeometry(formtable::toPixels(formtable::kCommand1Rect));
    command1->setAutoDefault(false);
    command1->setCursor(Qt::ArrowCursor);
    makeButton(s, formtable::kExitButton);
    makeButton(s, formtable::kNextButton)->setEnabled(false);

    m_answer = new QLineEdit(s);
    m_answer->setObjectName(QString::fromUtf16(formtable::kAnswerName));
    m_answer->setGeometry(formtable::toPixels(formtable::kAnswerRect));
    m_answer->setFont(makeFont(formtable::kAnswerFont));
    m_answer->setMaxLength(formtable::kAnswerMaxLength);
    QPalette palette = m_answer->palette();
    palette.setColor(QPalette::Text, formtable::kBlue);
    palette.setColor(QPalette::Base, formtable::kAnswerBase);
    palette.setColor(QPalette::Window, formtable::kAnswerBase);
    m_answer->setPalette(palette);
    m_answer->setAutoFillBackground(true);
    m_answer->setToolTip(QString::fromUtf16(formtable::kAnswerTooltip));
    // The window is not shown yet; Qt keeps this choice and gives the box the focus once the
    // window is active.
    m_answer->setFocus();
}

void ContentWindow::countDown()
{
    // The count starts from the member's own 300, not from the clock text passed in, so the two
    // must agree. The first call shows "00:04:59", and at zero the label stays at "00:00:00".
    m_secondsLeft = std::max(0, m_secondsLeft - 1);
    m_clock->setText(clockText(m_secondsLeft));
}

} // namespace bench
