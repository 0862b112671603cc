// moments OUTPUT_DIR: the moments of a scripted game as PNG files (tests/moments.h).

#include "moments.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    int status = 0;
    moments::draw(QString::fromLocal8Bit(argv[1]), [&](const QString &path) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        status = 1;
    });
    return status;
}
