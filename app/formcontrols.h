#pragma once
// Small pieces the window is built from: the stripes' painting, the drawing
// surface under every control, a label that can size itself to its caption,
// the command buttons' face and the answer box's guard against control characters.

#include <QColor>
#include <QLabel>
#include <QRect>
#include <QSize>
#include <QToolButton>
#include <QValidator>
#include <QWidget>

class QPainter;

// Paints the bands of the striped background (quiz/stripes.h) over an area
// of the given size that meet clip, and no others, so a small repaint costs
// a few bands. Band i covers the rows from i * height / 256 up to
// (i + 1) * height / 256: no gap at any height.
void paintStripes(QPainter &painter, QSize size, int stripeTint, const QRect &clip);

// The window's client area. It shows either the striped background or a
// plain colour, repaints it whenever it is uncovered, and covers the whole
// area at any size.
class FormSurface final : public QWidget {
    Q_OBJECT

public:
    explicit FormSurface(QWidget *parent = nullptr);

    void showStripes(int stripeTint);
    void showColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_stripes = false;
    int m_stripeTint = 0;
    QColor m_colour;
};

// A label whose caption is plain text (a player's name is never read as
// markup). An auto-size label takes the size of its text on every caption
// change, keeping its top-left corner, so it grows right and down.
class FormLabel final : public QLabel {
    Q_OBJECT

public:
    FormLabel(bool autoSize, QWidget *parent);

    void setCaption(const QString &caption);

private:
    QSize captionSize() const;

    bool m_autoSize = false;
};

// A graphical command button: a flat face in the button colour of its
// palette, whatever the style would paint there, with a raised edge that
// sinks while it is held down and a dotted frame while it has the focus; its
// picture (the disabled one while disabled) and caption as the style draws them.
class FormButton final : public QToolButton {
    Q_OBJECT

public:
    explicit FormButton(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Keeps out of the answer box what the referee would refuse as no answer the
// box holds: control characters and broken text, which only a paste (the
// context menu or Shift+Insert) brings. Whatever else is pasted, letters and
// signs too, goes in as it is; the length is the box's own limit.
class AnswerEntryValidator final : public QValidator {
    Q_OBJECT

public:
    explicit AnswerEntryValidator(QObject *parent);

    State validate(QString &input, int &position) const override;
};
