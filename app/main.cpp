// Quorvella: practise the table of 6 against a five-minute clock.

#include "app/program.h"
#include "app/programsetup.h"
#include "platform/system.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    programsetup::choosePlatform();
    QApplication app(argc, argv);
    Program program(platform::programDirectory());
    if (const std::optional<int> status = program.start())
        return *status;
    return QApplication::exec();
}
