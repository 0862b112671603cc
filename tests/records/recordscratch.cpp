#include "recordscratch.h"

using namespace recordtests;

void RecordTest::initTestCase()
{
    // A common umask that would drop group write from files made with the default mode.
    m_savedUmask = ::umask(022);
    QVERIFY2(QFileInfo(toolPath()).isExecutable(), qPrintable(toolPath()));
}

void RecordTest::cleanupTestCase()
{
    ::umask(m_savedUmask);
}

void RecordTest::init()
{
    m_scratch.emplace();
    QVERIFY(m_scratch->isValid());
    QVERIFY(setMode(scratchRoot(), 0755));
    QVERIFY(QDir().mkdir(recordDir()));
}

void RecordTest::cleanup()
{
    m_scratch.reset();
}
