/*
 * Builds and starts a session before each test; a failed start skips the test function.
 */
#include "AtDriverTest.h"

#include <QTest>

void AtDriverTest::init()
{
    m_s = std::make_unique<FakeAtSession>();
    QVERIFY(m_s->start());
}

void AtDriverTest::cleanup()
{
    m_s.reset();
}
