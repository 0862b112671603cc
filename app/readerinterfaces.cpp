#include "app/readerinterfaces.h"

#include "app/formcontrols.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>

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
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return withoutTrailingBreaks(label()->text());
        return QAccessibleWidget::text(t);
    }

    QRect rect() const override
    {
        QRect box = QAccessibleWidget::rect();
        const QString shown = withoutTrailingBreaks(label()->text());
        if (shown.size() == label()->text().size())
            return box;
        const QFontMetrics metrics(label()->font());
        const QMargins margins = label()->contentsMargins();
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

QAccessibleInterface *readerFor(const QString &className, QObject *object)
{
    if (className == QLatin1String(FormButton::staticMetaObject.className()) && object->objectName() == u"cmdNext")
        return new VerdictButtonReader(static_cast<FormButton *>(object));
    if (className == QLatin1String(FormSurface::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::ToolBar);
    if (className == QLatin1String(FormLabel::staticMetaObject.className()))
        return new LabelReader(static_cast<FormLabel *>(object));
    return nullptr;
}

} // namespace

void install()
{
    QAccessible::removeFactory(readerFor);
    QAccessible::installFactory(readerFor);
}

} // namespace readerinterfaces
