#include "platform/system.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

namespace platform {

QString programDirectory()
{
    return QCoreApplication::applicationDirPath();
}

QString currentDateText()
{
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
}

} // namespace platform
