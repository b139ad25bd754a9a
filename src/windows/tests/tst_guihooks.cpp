/*
 * Checks that MPointer scopes put up and take down the application-wide override cursor, and that
 * ShellOpen reports a missing document as a KestalError. InstallGuiHooks runs once before the
 * tests, so both rely on hooks that are already in place. The cursor test reads QApplication's
 * override directly, so it must begin and end with none set.
 */
#include "windows/GuiHooks.h"

#include "foundation/KestalError.h"
#include "foundation/KestalUtil.h"
#include "foundation/MPointer.h"

#include <QApplication>
#include <QCursor>
#include <QTemporaryDir>
#include <QTest>

class TestGuiHooks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallGuiHooks(); }

    void busyPointerShowsAndNestedScopesRestoreInReverse();
    void shellOpenOfAMissingDocumentRaises440_data();
    void shellOpenOfAMissingDocumentRaises440();
};

void TestGuiHooks::busyPointerShowsAndNestedScopesRestoreInReverse()
{
    QVERIFY(!QApplication::overrideCursor());
    {
        MPointer outer;
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            // The inner scope changes only its own shape; when it ends, the outer scope's wait
            // cursor must show again.
            MPointer inner;
            inner.SetPointer(MousePointer::IBeam);
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::IBeamCursor);
        }
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // Back to the normal pointer, with no override left stacked behind it.
    QVERIFY(!QApplication::overrideCursor());
}

void TestGuiHooks::shellOpenOfAMissingDocumentRaises440_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("relative");

    QTest::newRow("absolute path") << "missing.csv" << false;
    QTest::newRow("relative to the given folder") << "missing.csv" << true;
}

void TestGuiHooks::shellOpenOfAMissingDocumentRaises440()
{
    QFETCH(QString, target);
    QFETCH(bool, relative);

    QTemporaryDir dir;
    const QString path = relative ? target : dir.filePath(target);
    try {
        ShellOpen(path, dir.path());
        QFAIL("no error raised");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), 440);
        // The description must quote the path exactly as passed in, so the relative row expects
        // <missing.csv> without the folder.
        QVERIFY(error.description().contains("<" + path + ">"));
    }
}

QTEST_MAIN(TestGuiHooks)
#include "tst_guihooks.moc"
