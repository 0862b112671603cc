#include "app/spokennotice.h"

#include "platform/speechdispatcher.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface *noticeInterface(const QString &className, QObject *object)
{
    if (className != QLatin1String(SpokenNotice::staticMetaObject.className()) || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
}

} // namespace

SpokenNotice::SpokenNotice(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("avviso"));
    setGeometry(0, 0, 0, 0); // nothing for the eye
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

bool SpokenNotice::say(const QString &text)
{
    if (sayUrgently(text))
        return true;
    notify(text);
    return false;
}

bool SpokenNotice::sayUrgently(const QString &text)
{
    return m_speech && m_speech->say(text);
}

void SpokenNotice::notify(const QString &text)
{
    // Screen readers speak a notification when it comes into view, not when
    // its text changes: hide it, give it the text, show it again.
    hide();
    setAccessibleName(text);
    show();
}

void SpokenNotice::withdraw()
{
    hide();
    setAccessibleName(QString());
}

void SpokenNotice::exposeToScreenReaders()
{
    QAccessible::removeFactory(noticeInterface);
    QAccessible::installFactory(noticeInterface);
}
