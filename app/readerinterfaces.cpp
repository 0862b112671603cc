/*
 * Supplies Qt's accessibility layer with interfaces for two widget classes through a factory
 * matched on class name. Qt calls the factory when an interface is wanted, and the label's
 * interface then works out name and rectangle afresh from the widget at each query.
 */
#include "app/readerinterfaces.h"

#include "app/formcontrols.h"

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

QAccessibleInterface *readerFor(const QString &className, QObject *object)
{
    if (className == QLatin1String(FormSurface::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::ToolBar);
    if (className == QLatin1String(FormLabel::staticMetaObject.className()))
        return new LabelReader(static_cast<FormLabel *>(object));
    // Null leaves other classes to Qt's remaining factories.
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
