// What a sighted child sees stays as it was: each moment of a scripted game,
// drawn now, against the same moment drawn by the build before the words
// for the ear were added (tests/moments/, made with the moments program).

#include "moments.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

class TestMoments : public QObject {
    Q_OBJECT

private slots:
    void eachMomentLooksAsBefore();
};

void TestMoments::eachMomentLooksAsBefore()
{
    QTemporaryDir drawn;
    QVERIFY(drawn.isValid());
    moments::draw(drawn.path(), [](const QString &path) { QFAIL(qPrintable(QStringLiteral("cannot write ") + path)); });
    const QDir before(QStringLiteral(QUORVELLA_MOMENTS_DIR));
    const QStringList names = before.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    QVERIFY(!names.isEmpty());
    QCOMPARE(QDir(drawn.path()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name), names);
    for (const QString &name : names) {
        const QImage was = QImage(before.filePath(name)).convertToFormat(QImage::Format_RGB32);
        const QImage is = QImage(QDir(drawn.path()).filePath(name)).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(is.size(), was.size());
        int differing = 0;
        for (int y = 0; y < was.height(); ++y)
            for (int x = 0; x < was.width(); ++x)
                differing += was.pixel(x, y) != is.pixel(x, y);
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1: %2 pixels differ").arg(name).arg(differing)));
    }
}

QTEST_MAIN(TestMoments)
#include "tst_moments.moc"
