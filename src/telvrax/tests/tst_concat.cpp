/*
 * Feeds parts of long messages to a ConcatAssembler and checks when a message comes out and with
 * what text. add returns the messages that this part has finished or pushed out, often none, while
 * unfinished sets wait inside until flushExpired or flushAll hands them on with markers for the
 * gaps. The arrival time is passed in with each call, so the tests move the clock by hand and
 * never wait. Each test builds its own assembler, so no set carries over.
 */
#include <telvrax/ConcatAssembler.h>

#include <QTest>
#include <QTimeZone>

class tst_Concat : public QObject
{
    Q_OBJECT

private slots:
    void add_joinsPartsInAnyOrder_data();
    void add_joinsPartsInAnyOrder();
    void add_singleMessagePassesStraightThrough();
    void add_keepsSendersAndReferencesApart();
    void add_reusedReferenceHandsOnTheOldSet();
    void flushExpired_deliversWhatArrivedWithMarkers();
    void flushAll_deliversEverySetInArrivalOrder();
    void add_joinsBinaryParts();
    void add_handsOnTheOldestSetWhenTooManyAreOpen();
};

namespace {

const QDateTime kStart(QDate(2024, 5, 17), QTime(9, 30), QTimeZone::utc());

// Builds one part as a decoder would deliver it. seq counts from 1, and the time stamp is shifted
// by seq seconds so that a test can tell whose stamp the joined message carries.
DecodedSms part(const QString &from, int ref, int total, int seq, const QString &text)
{
    DecodedSms sms;
    sms.address.Number = from;
    sms.concatRef = ref;
    sms.concatTotal = total;
    sms.concatSeq = seq;
    sms.text = text;
    // The header element is 00 (concatenation), 03 (length), then reference, total and number. The
    // reference octet stays 00 whatever ref is, so sets are told apart by concatRef alone.
    sms.udh = QByteArray::fromHex("000300") + char(total) + char(seq);
    sms.timestamp = kStart.addSecs(seq);
    return sms;
}

} // namespace

// The last part in a row must be the one that completes the set, because the test requires that
// nothing comes out before it. In 1, 1, 3, 1, 3, 2 the repeats are dropped and part 2 finishes the
// message.
void tst_Concat::add_joinsPartsInAnyOrder_data()
{
    QTest::addColumn<QList<int>>("arrival");

    QTest::newRow("in order") << QList<int>{1, 2, 3};
    QTest::newRow("reversed") << QList<int>{3, 2, 1};
    QTest::newRow("middle first") << QList<int>{2, 1, 3};
    QTest::newRow("duplicates in between") << QList<int>{1, 1, 3, 1, 3, 2};
}

void tst_Concat::add_joinsPartsInAnyOrder()
{
    QFETCH(QList<int>, arrival);
    const QStringList texts{QStringLiteral("Uno "), QStringLiteral("due "), QStringLiteral("tre")};

    ConcatAssembler assembler;
    QList<AssembledSms> delivered;
    for (int seq : arrival) {
        QCOMPARE(delivered.size(), 0);
        delivered << assembler.add(part(QStringLiteral("+39347"), 7, 3, seq, texts.at(seq - 1)), kStart);
    }
    QCOMPARE(delivered.size(), 1);
    QVERIFY(delivered.first().isComplete());
    QCOMPARE(delivered.first().message.text, QStringLiteral("Uno due tre"));
    QCOMPARE(delivered.first().message.timestamp, kStart.addSecs(1)); // first part's stamp
    QCOMPARE(assembler.pendingCount(), 0);
    // A late repeat of a delivered part is no second, partial message.
    QVERIFY(assembler.add(part(QStringLiteral("+39347"), 7, 3, 2, texts.at(1)), kStart.addSecs(5)).isEmpty());
    QCOMPARE(assembler.pendingCount(), 0);
    // After the time-out the same key is a new message again.
    QVERIFY(
        assembler.add(part(QStringLiteral("+39347"), 7, 3, 2, texts.at(1)), kStart.addSecs(4000)).isEmpty());
    QCOMPARE(assembler.pendingCount(), 1);
}

void tst_Concat::add_singleMessagePassesStraightThrough()
{
    ConcatAssembler assembler;
    DecodedSms single;
    single.text = QStringLiteral("ciao");
    QCOMPARE(assembler.add(single, kStart).size(), 1);
    // A "one part of one" header is no concatenation either.
    QCOMPARE(assembler.add(part(QStringLiteral("+39347"), 1, 1, 1, QStringLiteral("solo")), kStart).size(),
             1);
    QCOMPARE(assembler.pendingCount(), 0);
}

// Sender, reference and total together make up the key. The last of the four parts differs from
// the first set in its total alone, 3 against 2, and still opens a set of its own.
void tst_Concat::add_keepsSendersAndReferencesApart()
{
    ConcatAssembler assembler;
    QVERIFY(assembler.add(part(QStringLiteral("+39347"), 5, 2, 1, QStringLiteral("A1")), kStart).isEmpty());
    QVERIFY(assembler.add(part(QStringLiteral("+39348"), 5, 2, 2, QStringLiteral("B2")), kStart).isEmpty());
    QVERIFY(assembler.add(part(QStringLiteral("+39347"), 6, 2, 2, QStringLiteral("C2")), kStart).isEmpty());
    QVERIFY(assembler.add(part(QStringLiteral("+39347"), 5, 3, 2, QStringLiteral("D2")), kStart).isEmpty());
    QCOMPARE(assembler.pendingCount(), 4);
    const QList<AssembledSms> done =
        assembler.add(part(QStringLiteral("+39347"), 5, 2, 2, QStringLiteral("A2")), kStart);
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().message.text, QStringLiteral("A1A2"));
    QCOMPARE(done.first().message.address.Number, QStringLiteral("+39347"));
}

void tst_Concat::add_reusedReferenceHandsOnTheOldSet()
{
    ConcatAssembler assembler;
    assembler.add(part(QStringLiteral("+39347"), 9, 2, 1, QStringLiteral("old first ")), kStart);
    // Same sender, reference and part number, other text: a new message.
    const QList<AssembledSms> old = assembler.add(
        part(QStringLiteral("+39347"), 9, 2, 1, QStringLiteral("new first ")), kStart.addSecs(60));
    QCOMPARE(old.size(), 1);
    QCOMPARE(old.first().missingParts, QList<int>{2});
    QCOMPARE(old.first().message.text, QStringLiteral("old first ") + ConcatAssembler::missingMarker(2, 2));
    const QList<AssembledSms> fresh = assembler.add(
        part(QStringLiteral("+39347"), 9, 2, 2, QStringLiteral("new second")), kStart.addSecs(61));
    QCOMPARE(fresh.size(), 1);
    QCOMPARE(fresh.first().message.text, QStringLiteral("new first new second"));
}

void tst_Concat::flushExpired_deliversWhatArrivedWithMarkers()
{
    // The time-out counts from the latest part. The first set was last fed at 100, so it expires
    // at 700 exactly and not at 699. The second, fed at 500, follows at 1100.
    ConcatAssembler assembler(600);
    assembler.add(part(QStringLiteral("+39347"), 3, 4, 2, QStringLiteral("due ")), kStart);
    assembler.add(part(QStringLiteral("+39347"), 3, 4, 4, QStringLiteral("quattro")), kStart.addSecs(100));
    assembler.add(part(QStringLiteral("+39348"), 4, 2, 1, QStringLiteral("later")), kStart.addSecs(500));

    QVERIFY(assembler.flushExpired(kStart.addSecs(699)).isEmpty()); // the last part keeps a set alive
    const QList<AssembledSms> flushed = assembler.flushExpired(kStart.addSecs(700));
    QCOMPARE(flushed.size(), 1);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(flushed.first().missingParts, (QList<int>{1, 3}));
    QVERIFY(!flushed.first().isComplete());
    QCOMPARE(flushed.first().message.text, ConcatAssembler::missingMarker(1, 4) + QStringLiteral("due ") +
                                               ConcatAssembler::missingMarker(3, 4) +
                                               QStringLiteral("quattro"));
    QCOMPARE(flushed.first().message.concatSeq, 2); // fields of the lowest part present
    QCOMPARE(assembler.pendingCount(), 1);
    QCOMPARE(assembler.flushExpired(kStart.addSecs(1100)).size(), 1);
    QCOMPARE(assembler.pendingCount(), 0);
}

// All sets arrive at the same moment, so time cannot order them. Sorting by sender would not do
// either: "+393410" sorts before "+39342", though it was added later. Twenty sets are enough to
// show this.
void tst_Concat::flushAll_deliversEverySetInArrivalOrder()
{
    ConcatAssembler assembler;
    for (int i = 0; i < 20; ++i)
        assembler.add(part(QStringLiteral("+3934%1").arg(i), i, 2, 1, QString::number(i)), kStart);
    const QList<AssembledSms> flushed = assembler.flushAll();
    QCOMPARE(flushed.size(), 20);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(flushed.at(i).message.address.Number, QStringLiteral("+3934%1").arg(i));
    QCOMPARE(assembler.pendingCount(), 0);
    QVERIFY(assembler.flushAll().isEmpty());
}

void tst_Concat::add_joinsBinaryParts()
{
    ConcatAssembler assembler;
    DecodedSms first = part(QStringLiteral("+39347"), 1, 2, 1, QString());
    first.alphabet = DecodedSms::Alphabet::EightBit;
    first.data = QByteArray::fromHex("DEAD");
    // The copy keeps the header bytes of part 1, so only concatSeq gives the order. The second
    // part is added first, and the data must still join as DEAD, BEEF.
    DecodedSms second = first;
    second.concatSeq = 2;
    second.data = QByteArray::fromHex("BEEF");
    assembler.add(second, kStart);
    const QList<AssembledSms> done = assembler.add(first, kStart);
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().message.data, QByteArray::fromHex("DEADBEEF"));
}

// At most 256 sets stay open. The next one pushes out the set that arrived first, the one with
// text "0", as an incomplete message, and the count stays at 256. The newcomer reuses reference 0
// under another sender, so it must not be joined to that set.
void tst_Concat::add_handsOnTheOldestSetWhenTooManyAreOpen()
{
    ConcatAssembler assembler;
    for (int i = 0; i < 256; ++i)
        QVERIFY(assembler.add(part(QStringLiteral("+39347"), i, 2, 1, QString::number(i)), kStart).isEmpty());
    const QList<AssembledSms> out =
        assembler.add(part(QStringLiteral("+39348"), 0, 2, 1, QStringLiteral("x")), kStart);
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.first().message.text, QStringLiteral("0") + ConcatAssembler::missingMarker(2, 2));
    QCOMPARE(assembler.pendingCount(), 256);
}

QTEST_APPLESS_MAIN(tst_Concat)
#include "tst_concat.moc"
