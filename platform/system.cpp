#include "platform/system.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QDate>
#include <QLocale>

#include <thread>

namespace platform {

QString programDirectory()
{
    return QCoreApplication::applicationDirPath();
}

QString currentDateText()
{
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
}

void pauseKeepingWindowsPainted(std::chrono::milliseconds duration)
{
    // Only the main thread paints; a worker waiting on a file server just waits.
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        std::this_thread::sleep_for(duration);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace platform
