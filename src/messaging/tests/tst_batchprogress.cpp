/*
 * Checks the label that shows how far a batch of messages has come. Two table-driven tests call
 * the static helpers directly, one for the remaining time and one for the wording, so neither
 * needs a clock or a widget. The other two drive a real label through passStarted, messageDone and
 * batchEnded in the order of a batch. The string tables are shared by the whole run, so a test
 * that installs Italian puts English back at its end.
 */
#include "messaging/BatchProgress.h"
#include "messaging/ListSendPage.h"
#include "messaging/ListSender.h"
#include "resources/StringTables.h"

#include <QTest>

#include <tuple>

class TestBatchProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }
    void estimate_data();
    void estimate();
    void text_data();
    void text();
    void followsPassesAndHidesAtTheEnd();
    void textFitsThroughThePass_data();
    void textFitsThroughThePass();
};

void TestBatchProgress::estimate_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<qint64>("expected");

    // -1 means "no estimate": with nothing done there is no pace to divide by.
    QTest::newRow("nothing done: no pace yet") << 0 << 10 << qint64(500) << qint64(-1);
    // The remaining messages are taken to go at the average pace so far: 6 are left after 4 took
    // 2000 ms, and 2000 * 6 / 4 = 3000.
    QTest::newRow("pace of the pass so far") << 4 << 10 << qint64(2000) << qint64(3000);
    QTest::newRow("all done") << 10 << 10 << qint64(9000) << qint64(0);
    QTest::newRow("rounded to the nearest millisecond") << 3 << 4 << qint64(1000) << qint64(333);
    // One message a day leaves 999999 days, about 8.64e13 ms, which is far beyond 32 bits, so the
    // product has to be formed in qint64.
    QTest::newRow("a day-long campaign does not overflow")
        << 1 << 1000000 << qint64(86400000) << qint64(86400000) * 999999;
}

void TestBatchProgress::estimate()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(qint64, elapsedMs);
    QFETCH(qint64, expected);
    QCOMPARE(BatchProgress::EstimateRemainingMs(done, total, elapsedMs), expected);
}

void TestBatchProgress::text_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("failed");
    QTest::addColumn<qint64>("remainingMs");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no estimate yet") << 0 << 0 << qint64(-1) << "en"
                                     << "0/10 done, 0 failed";
    // 41001 ms is just over 41 seconds and shows as 0:42. Rounding up keeps the label from reading
    // 0:00 while time is still left.
    QTest::newRow("seconds rounded up") << 3 << 1 << qint64(41001) << "en"
                                        << "3/10 done, 1 failed, about 0:42 left";
    QTest::newRow("nothing left") << 10 << 0 << qint64(0) << "en"
                                  << "10/10 done, 0 failed, about 0:00 left";
    // The hours field appears only when needed: 3723 s = 3600 + 2 * 60 + 3, hence 1:02:03, while
    // shorter times keep the m:ss form.
    QTest::newRow("hours") << 1 << 0 << qint64(3723000) << "en"
                           << "1/10 done, 0 failed, about 1:02:03 left";
    QTest::newRow("Italian") << 3 << 1 << qint64(90000) << "it"
                             << "3/10 elaborati, 1 non riusciti, circa 1:30 rimanenti";
}

void TestBatchProgress::text()
{
    QFETCH(int, done);
    QFETCH(int, failed);
    QFETCH(qint64, remainingMs);
    QFETCH(QString, language);
    QFETCH(QString, expected);
    InstallStringTables(QLocale(language));
    QCOMPARE(BatchProgress::ProgressText(done, failed, 10, remainingMs), expected);
    InstallStringTables(QLocale(QLocale::English));
}

void TestBatchProgress::followsPassesAndHidesAtTheEnd()
{
    BatchProgress progress;
    QVERIFY(progress.isHidden());
    progress.passStarted(0, 5);
    QVERIFY(!progress.isHidden());
    QCOMPARE(progress.text(), QString("0/5 done, 0 failed"));
    progress.messageDone(1, 1, 5);
    // The time left depends on the real clock, so only the part before it is compared.
    QVERIFY2(progress.text().startsWith("2/5 done, 1 failed, about "), qPrintable(progress.text()));
    // A retry pass counts its own messages from zero.
    progress.passStarted(1, 1);
    QCOMPARE(progress.text(), QString("0/1 done, 0 failed"));
    progress.batchEnded();
    QVERIFY(progress.isHidden());
}

void TestBatchProgress::textFitsThroughThePass_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("total");
    QTest::newRow("few, English") << "en" << 5;
    QTest::newRow("ten thousand, English") << "en" << 10000;
    QTest::newRow("a million, Italian") << "it" << 1000000;
}

void TestBatchProgress::textFitsThroughThePass()
{
    // The label keeps one size for a pass: every text of it must fit.
    QFETCH(QString, language);
    QFETCH(int, total);
    InstallStringTables(QLocale(language));
    BatchProgress progress;
    progress.passStarted(0, total);
    // passStarted has already fixed the width here, before any long text is set, so this is the
    // room that every later text has to fit into.
    const int width = progress.width();
    // Each moment is done, failed and milliseconds left. The last one is the widest: all digits of
    // the total twice, and a time of 999 hours.
    const QList<std::tuple<int, int, qint64>> moments = {
        {1, 0, 1000}, {total / 2, total / 4, 3600LL * 1000 * 99}, {total, total, 3600LL * 1000 * 999}};
    for (const auto &[done, failed, left] : moments) {
        progress.setText(BatchProgress::ProgressText(done, failed, total, left));
        QVERIFY2(progress.sizeHint().width() <= width, qPrintable(progress.text()));
        QCOMPARE(progress.width(), width);
    }
    // Outside a batch the label takes the size of its text again.
    progress.batchEnded();
    progress.setText(QStringLiteral("x"));
    QVERIFY(progress.sizeHint().width() < width);
    // QWIDGETSIZE_MAX is Qt's default maximum, so comparing with it shows that the fixed width of
    // the pass was lifted.
    QCOMPARE(progress.maximumWidth(), QWIDGETSIZE_MAX);
    InstallStringTables(QLocale(QLocale::English));
}

QTEST_MAIN(TestBatchProgress)
#include "tst_batchprogress.moc"
