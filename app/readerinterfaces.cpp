#include "app/readerinterfaces.h"

#include "app/formcontrols.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

namespace readerinterfaces {

namespace {

QString withoutTrailingBreaks(QString text)
{
    while (!text.isEmpty() && (text.back() == u'\n' || text.back() == u'\r'))
        text.chop(1);
    return text;
}

class LabelReader final : public QAccessibleWidget {
public:
    explicit LabelReader(FormLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        // A name set explicitly on the label wins over its caption.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return withoutTrailingBreaks(label()->text());
        return QAccessibleWidget::text(t);
    }

    QRect rect() const override
    {
        QRect box = QAccessibleWidget::rect();
        const QString shown = withoutTrailingBreaks(label()->text());
        // Equal lengths mean nothing was trimmed, so the full box stands.
        if (shown.size() == label()->text().size())
            return box;
        const QFontMetrics metrics(label()->font());
        const QMargins margins = label()->contentsMargins();
        // Inner breaks still count: "a\nb\n\n" is trimmed to "a\nb", giving 2 lines.
        const int lines = int(shown.count(u'\n')) + 1;
        box.setHeight(std::min(box.height(), lines * metrics.height() + margins.top() + margins.bottom()));
        return box;
    }

private:
    const QLabel *label() const { return static_cast<const QLabel *>(widget()); }
};

// The button of the verdict, read by its name as any button, but with no
// access key: where am I ends with where the player is, not "Alt+N", and
// Enter asks for the next question anyway.
class VerdictButtonReader final : public QAccessibleWidget {
public:
    explicit VerdictButtonReader(FormButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return widget()->accessibleName().isEmpty() ? button()->text().remove(u'&') : widget()->accessibleName();
        case QAccessible::Description:
            return widget()->accessibleDescription(); // not the tooltip, which is for the eye
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        return state;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString &action) override
    {
        if (action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

// The answer box, read as any line edit but for this. It tells no
// selection: the box selects its text as Tab brings the focus, for the eye,
// and drops it as a question clears the box; a reader told of it says
// "selezionato" on the Tab and "selezione eliminata" before the question.
// Its text is one run of attributes, so that a reader says the whole answer,
// not all but its last digit. And what a reader writes into it passes the
// box's validator, as what is typed or pasted does.
class AnswerBoxReader final : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
public:
    explicit AnswerBoxReader(QLineEdit *box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? box()->text() : QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t == QAccessible::Value)
            replace(0, characterCount(), text);
        else
            QAccessibleWidget::setText(t, text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = box()->isReadOnly();
        state.editable = !box()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    // ---- Text
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { box()->deselect(); }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            box()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        return box()->text().mid(startOffset, endOffset - startOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override
    {
        return QAccessibleTextInterface::textBeforeOffset(atCaret(offset), boundaryType, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override
    {
        return QAccessibleTextInterface::textAfterOffset(atCaret(offset), boundaryType, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override
    {
        return QAccessibleTextInterface::textAtOffset(atCaret(offset), boundaryType, startOffset, endOffset);
    }
    int characterCount() const override { return int(box()->text().size()); }

    // Where the box draws the character, its text never scrolled: it holds
    // a few digits in a box wide enough for them.
    QRect characterRect(int offset) const override
    {
        const QString shown = box()->text();
        if (offset < 0 || offset >= shown.size())
            return {};
        const QFontMetrics metrics(box()->font());
        const QRect area = textArea();
        const int width = metrics.horizontalAdvance(shown);
        const Qt::Alignment alignment = QStyle::visualAlignment(box()->layoutDirection(), box()->alignment());
        int left = area.left();
        if (alignment & Qt::AlignRight)
            left = area.right() + 1 - width;
        else if (alignment & Qt::AlignHCenter)
            left = area.left() + (area.width() - width) / 2;
        const int top = area.top() + (area.height() - metrics.height() + 1) / 2;
        const QRect character(left + metrics.horizontalAdvance(shown.left(offset)), top,
                              std::max(1, metrics.horizontalAdvance(shown.at(offset))), metrics.height());
        return character.translated(box()->mapToGlobal(QPoint(0, 0)));
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return box()->cursorPositionAt(box()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int endIndex) override { box()->setCursorPosition(endIndex); }
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // ---- Editable text
    void deleteText(int startOffset, int endOffset) override { replace(startOffset, endOffset, {}); }
    void insertText(int offset, const QString &text) override { replace(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        replace(startOffset, endOffset, text);
    }

private:
    QLineEdit *box() const { return static_cast<QLineEdit *>(widget()); }

    // -2 asks for the text at the caret.
    int atCaret(int offset) const { return offset == -2 ? cursorPosition() : offset; }

    void replace(int startOffset, int endOffset, const QString &text)
    {
        if (box()->isReadOnly())
            return;
        QString changed = box()->text();
        changed.replace(startOffset, endOffset - startOffset, text);
        int position = 0;
        if (const QValidator *validator = box()->validator();
            validator && validator->validate(changed, position) != QValidator::Acceptable)
            return;
        box()->setText(changed);
    }

    // The rectangle the box lays its text out in, as it paints it.
    QRect textArea() const
    {
        QStyleOptionFrame frame;
        frame.initFrom(box());
        frame.lineWidth =
            box()->hasFrame() ? box()->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, box()) : 0;
        frame.midLineWidth = 0;
        frame.state |= QStyle::State_Sunken;
        // The two pixels of the box's own margin, left and right.
        constexpr int kBoxMargin = 2;
        return box()->style()->subElementRect(QStyle::SE_LineEditContents, &frame, box())
            .marginsRemoved(box()->textMargins())
            .adjusted(kBoxMargin, 0, -kBoxMargin, 0);
    }
};

QAccessibleInterface *readerFor(const QString &className, QObject *object)
{
    if (className == QLatin1String(FormButton::staticMetaObject.className()) && object->objectName() == u"cmdNext")
        return new VerdictButtonReader(static_cast<FormButton *>(object));
    if (className == QLatin1String(QLineEdit::staticMetaObject.className()) && object->objectName() == u"txtAnswer")
        return new AnswerBoxReader(static_cast<QLineEdit *>(object));
    if (className == QLatin1String(FormSurface::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::ToolBar);
    if (className == QLatin1String(FormLabel::staticMetaObject.className()))
        return new LabelReader(static_cast<FormLabel *>(object));
    return nullptr;
}

} // namespace

void install()
{
    // Qt asks the latest factory first; reinstalling moves this one to the front.
    QAccessible::removeFactory(readerFor);
    QAccessible::installFactory(readerFor);
}

} // namespace readerinterfaces
