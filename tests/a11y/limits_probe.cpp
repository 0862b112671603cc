// The least Qt program that shows two limits of Orca 43 with Qt 6.4, for
// orca_limits.py: a focused box that changes its name and description, and
// a notification shown while the reader talks. No code of the game.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

class Notice final : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};

static QAccessibleInterface *noticeInterface(const QString &className, QObject *object)
{
    if (className != QLatin1String("Notice"))
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QAccessible::installFactory(noticeInterface);
    QWidget window;
    window.setWindowTitle(QStringLiteral("prova"));
    auto *box = new QLineEdit(&window);
    box->setAccessibleName(QStringLiteral("primo nome"));
    auto *notice = new Notice(&window);
    notice->setGeometry(0, 0, 0, 0);
    notice->hide();
    (new QVBoxLayout(&window))->addWidget(box);
    window.show();
    box->setFocus();
    // 1. The focused box gets a new name and description: Qt 6.4 sends the
    // events with the object instead of the text, and Orca says nothing.
    QTimer::singleShot(3000, box, [box] {
        box->setAccessibleName(QStringLiteral("secondo nome"));
        box->setAccessibleDescription(QStringLiteral("nuova descrizione"));
    });
    // 2. A notification, said by Orca after what it is saying and stopped,
    // like all its speech, by the next key.
    QTimer::singleShot(6000, notice, [notice] {
        notice->setAccessibleName(QStringLiteral("avviso importante per chi ascolta il gioco"));
        notice->show();
    });
    QTimer::singleShot(15000, &app, &QApplication::quit);
    return QApplication::exec();
}

#include "limits_probe.moc"
