/*
 * Drives the record cache through its public calls, building small records with one helper and
 * reading back counts, keys and items. Each test fills a cache of its own, so nothing passes from
 * one test to the next. The cases hold the cache to three rules: a lookup answers a miss without
 * an error, a change that names a missing key or an unwanted duplicate throws KestalError, and
 * entries stay in the order they were added.
 */
#include "records/SMSCache.h"

#include "foundation/KestalError.h"

#include <QTest>

class tst_SmsCache : public QObject
{
    Q_OBJECT

private slots:
    void item_matchesReportsOnlyToTheSameNumber_data();
    void item_matchesReportsOnlyToTheSameNumber();
    void add_replaceKeepsOneEntry();
    void add_duplicateWithoutReplaceFails();
    void remove_missingKeyFailsButLookupsDoNot();
    void key_movesEntryInPlace();
    void removeFinalStatusMsg_keepsWaitingSentMessages();
};

namespace {
// The defaults give a sent message of unknown status, without destination or report request, so a
// test spells out just the fields it is about.
SMSStructPtr record(qint16 reference, qint32 kind = SMSStruct::SentMessage,
                    qint32 status = SMSStruct::Unknown, const QString &destination = QString(),
                    bool reportRequested = false)
{
    auto r = SMSStructPtr::create();
    r->SetMsgRef(reference);
    r->SetMsgType(kind);
    r->SetStatus(status);
    r->SetDestination(destination);
    r->SetStatusReportRequest(reportRequested);
    return r;
}
} // namespace

void tst_SmsCache::item_matchesReportsOnlyToTheSameNumber_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("reportRequested");
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<bool>("found");

    QTest::newRow("same number, report asked") << "+391234567" << true << "+391234567" << true;
    QTest::newRow("same number, no report asked") << "+391234567" << false << "+391234567" << false;
    QTest::newRow("other number") << "+391234567" << true << "+391234568" << false;
    // Numbers are compared as written, so the missing plus alone is enough for a miss.
    QTest::newRow("same digits without plus") << "+391234567" << true << "391234567" << false;
    QTest::newRow("empty lookup finds any record") << "+391234567" << false << "" << true;
}

void tst_SmsCache::item_matchesReportsOnlyToTheSameNumber()
{
    QFETCH(QString, destination);
    QFETCH(bool, reportRequested);
    QFETCH(QString, lookup);
    QFETCH(bool, found);

    SMSCache cache;
    const SMSStructPtr sent =
        record(7, SMSStruct::SentMessage, SMSStruct::Unknown, destination, reportRequested);
    cache.Add(sent, false);
    QCOMPARE(cache.Item(7, lookup) == sent, found);
    QCOMPARE(cache.Exists(7, lookup), found);
    // The empty lookup drops the number check but not the key: reference 8 was never added.
    QVERIFY(!cache.Item(8, lookup));
}

void tst_SmsCache::add_replaceKeepsOneEntry()
{
    SMSCache cache;
    cache.Add(record(5), true);
    const SMSStructPtr newer = record(5);
    cache.Add(newer, true);
    // Both records hold the same reference, so the count must stay at 1 and the comparisons below
    // tell which of the two was kept.
    QCOMPARE(cache.Count(), 1);
    QCOMPARE(cache.Item(5), newer);
    QCOMPARE(cache.Items(), QList<SMSStructPtr>{newer});
}

void tst_SmsCache::add_duplicateWithoutReplaceFails()
{
    SMSCache cache;
    const SMSStructPtr first = record(32000, SMSStruct::ReceivedMessage);
    cache.Add(first, false);
    try {
        cache.Add(record(32000, SMSStruct::ReceivedMessage), false);
        // QFAIL leaves the test, so the checks after the catch block are reached only when Add has
        // thrown.
        QFAIL("duplicate key accepted");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), 457);
    }
    // A refused Add must leave the first record stored and untouched.
    QCOMPARE(cache.Count(), 1);
    QCOMPARE(cache.Item(32000), first);
}

void tst_SmsCache::remove_missingKeyFailsButLookupsDoNot()
{
    SMSCache cache;
    cache.Add(record(1), false);
    QVERIFY_THROWS_EXCEPTION(KestalError, cache.Remove(2));
    QVERIFY(!cache.Exists(2, QString()));
    cache.Remove(1);
    QCOMPARE(cache.Count(), 0);
}

void tst_SmsCache::key_movesEntryInPlace()
{
    SMSCache cache;
    for (qint16 key : {1, 2, 3})
        cache.Add(record(key), false);
    cache.Key(2, 20);
    // Key 20 takes the middle place that key 2 had; removing and adding again would give 1, 3, 20.
    QCOMPARE(cache.Keys(), (QList<qint16>{1, 20, 3}));
    QVERIFY(cache.Item(20));
    QVERIFY(!cache.Item(2));
    // Renaming fails both when the new key is taken, as 3 is here, and when the old key does not
    // exist.
    QVERIFY_THROWS_EXCEPTION(KestalError, cache.Key(1, 3));
    QVERIFY_THROWS_EXCEPTION(KestalError, cache.Key(99, 100));
}

void tst_SmsCache::removeFinalStatusMsg_keepsWaitingSentMessages()
{
    SMSCache cache;
    const SMSStructPtr waiting = record(1, SMSStruct::SentMessage, SMSStruct::Wait);
    const SMSStructPtr unknown = record(2, SMSStruct::SentMessage, SMSStruct::Unknown);
    const SMSStructPtr otherKind = record(3, 7, SMSStruct::Ok);
    cache.Add(record(10000, SMSStruct::ReceivedMessage), false);
    cache.Add(waiting, false);
    cache.Add(record(4, SMSStruct::SentMessage, SMSStruct::Rejected), false);
    cache.Add(unknown, false);
    cache.Add(record(5, SMSStruct::StatusReport, SMSStruct::Ok), false);
    cache.Add(record(6, SMSStruct::SentMessage, SMSStruct::Expired), false);
    cache.Add(otherKind, false);

    cache.RemoveFinalStatusMsg();
    // Kind and status both count. Received message 10000 and report 5 go, as do sent messages 4
    // and 6 with their final statuses. Record 3 stays although its status is Ok, because its kind
    // is none of those.
    QCOMPARE(cache.Keys(), (QList<qint16>{1, 2, 3}));
    QCOMPARE(cache.Items(), (QList<SMSStructPtr>{waiting, unknown, otherKind}));
}

QTEST_GUILESS_MAIN(tst_SmsCache)
#include "tst_smscache.moc"
