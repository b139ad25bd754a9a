/*
 * Fills a HandledMessages store, asks it about messages and opens a second store on the same file
 * to stand for a later run. Each test opens the store on a path in its own temporary folder before
 * it adds anything. A message is a list of parts, and it counts as handled only when it has parts
 * and all of them are known for that SIM. Limits and counts are in parts, not messages.
 */
#include "records/HandledMessages.h"

#include "foundation/KestalError.h"
#include "foundation/StandardErrors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The store that keeps a message stored on the SIM from being handed over a
// second time: per SIM, per stored part, kept in a file across runs.

namespace {

const QString SimA = QStringLiteral("222015550001111");
const QString SimB = QStringLiteral("222015550002222");
// Stored PDUs as a modem lists them (the AT driver's parts).
const QByteArray Hello = "0004 0B914197101010F1 0000 42502161800000 05C8329BFD06";
// The two parts differ only in their last digit, so a store that compared just the beginning would
// mix them up.
const QByteArray Part1 = "0044 0B914197101010F1 0000 42502161800000 0C050003A70201";
const QByteArray Part2 = "0044 0B914197101010F1 0000 42502161800000 0C050003A70202";

// An unreadable file gives an empty array, in which no text is found. A test that checks for
// absent text must show by other means that the file was written.
QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_HandledMessages : public QObject
{
    Q_OBJECT

private slots:
    void contains_data();
    void contains();
    void keptAcrossRuns_withoutIdentityOrText();
    void keepOnly_forgetsWhatTheSimNoLongerHolds();
    void full_leastRecentlySeenGo();
    void unreadableLinesSkipped();
    void fileThatCannotBeWritten_raisesAndRemembersForTheRun();
};

// Each row adds the handled list on one SIM and then asks for another list, on the same SIM or a
// different one.
void tst_HandledMessages::contains_data()
{
    QTest::addColumn<QString>("handledOn");
    QTest::addColumn<QByteArrayList>("handled");
    QTest::addColumn<QString>("askedOn");
    QTest::addColumn<QByteArrayList>("asked");
    QTest::addColumn<bool>("contained");

    QTest::newRow("the same message on the same SIM")
        << SimA << QByteArrayList{Hello} << SimA << QByteArrayList{Hello} << true;
    QTest::newRow("modems differ in the case of the hex")
        << SimA << QByteArrayList{Hello} << SimA << QByteArrayList{Hello.toLower()} << true;
    QTest::newRow("another SIM") << SimA << QByteArrayList{Hello} << SimB << QByteArrayList{Hello} << false;
    QTest::newRow("an unknown SIM is a SIM of its own")
        << QString() << QByteArrayList{Hello} << SimA << QByteArrayList{Hello} << false;
    QTest::newRow("another message") << SimA << QByteArrayList{Hello} << SimA << QByteArrayList{Part1}
                                     << false;
    QTest::newRow("a long message: all its parts handled")
        << SimA << QByteArrayList{Part1, Part2} << SimA << QByteArrayList{Part1, Part2} << true;
    // Parts are looked up one by one: with both added, Part2 alone is found. In the next row only
    // Part1 was added, so asking for both fails on Part2.
    QTest::newRow("one part of a handled long message, announced again")
        << SimA << QByteArrayList{Part1, Part2} << SimA << QByteArrayList{Part2} << true;
    QTest::newRow("a long message completed later: a part is new")
        << SimA << QByteArrayList{Part1} << SimA << QByteArrayList{Part1, Part2} << false;
    // "All parts are known" would hold for an empty list too, so the store has to treat this case
    // separately.
    QTest::newRow("a message not stored is never handled already")
        << SimA << QByteArrayList{Hello} << SimA << QByteArrayList{} << false;
}

// The new store must deny the message before Add and confirm it afterwards, so the last answer
// cannot come from a store that gives one fixed reply. The handled list of a row must therefore
// not be empty.
void tst_HandledMessages::contains()
{
    QFETCH(QString, handledOn);
    QFETCH(QByteArrayList, handled);
    QFETCH(QString, askedOn);
    QFETCH(QByteArrayList, asked);
    QFETCH(bool, contained);

    QTemporaryDir dir;
    HandledMessages store;
    store.Open(dir.filePath("handled.txt"));
    QVERIFY(!store.Contains(handledOn, handled));
    store.Add(handledOn, handled);
    QVERIFY(store.Contains(handledOn, handled));
    QCOMPARE(store.Contains(askedOn, asked), contained);
}

void tst_HandledMessages::keptAcrossRuns_withoutIdentityOrText()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Data/handled.txt"); // the folder is made
    {
        HandledMessages store;
        store.Open(path);
        store.Add(SimA, {Hello});
        store.Add(SimB, {Part1, Part2});
        store.Add(SimA, {}); // not stored: nothing to remember
        // One part from the first message, two from the long one and none from the empty list.
        QCOMPARE(store.partCount(), 3);
    }
    HandledMessages later;
    later.Open(path);
    QCOMPARE(later.partCount(), 3);
    QVERIFY(later.Contains(SimA, {Hello}));
    QVERIFY(later.Contains(SimB, {Part1, Part2}));
    QVERIFY(!later.Contains(SimB, {Hello}));

    const QByteArray text = fileText(path);
    QVERIFY(!text.contains(SimA.toLatin1()) && !text.contains(SimB.toLatin1()));
    // Looks for the end of Hello in both cases, because contains is case-sensitive and the store
    // may write hex in either.
    QVERIFY(!text.contains("C8329BFD06") && !text.contains("c8329bfd06"));
    // Written through a temporary file that replaced it: nothing else is left.
    QCOMPARE(QDir(dir.filePath("Data")).entryList(QDir::Files | QDir::Hidden), QStringList{"handled.txt"});
}

void tst_HandledMessages::keepOnly_forgetsWhatTheSimNoLongerHolds()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("handled.txt");
    HandledMessages store;
    store.Open(path);
    store.Add(SimA, {Hello});
    store.Add(SimA, {Part1, Part2});
    store.Add(SimB, {Hello});
    // SIM A now holds only the long message (the other one was deleted).
    store.KeepOnly(SimA, {{Part1, Part2}, {"0004 NEW"}});
    QVERIFY(!store.Contains(SimA, {Hello}));
    QVERIFY(store.Contains(SimA, {Part1, Part2}));
    QVERIFY(!store.Contains(SimA, {"0004 NEW"})); // listed, but never handed over
    QVERIFY(store.Contains(SimB, {Hello}));       // another SIM's are not touched
    HandledMessages later;
    later.Open(path);
    // Four parts were added; Hello on SIM A is dropped, which leaves Part1 and Part2 there and
    // Hello on SIM B. Reading them in a new store shows that KeepOnly also updated the file.
    QCOMPARE(later.partCount(), 3);
    QVERIFY(!later.Contains(SimA, {Hello}));
}

void tst_HandledMessages::full_leastRecentlySeenGo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("handled.txt");
    // Room for three parts, so that the fourth and fifth additions each push one out.
    HandledMessages store(3);
    store.Open(path);
    store.Add(SimA, {"first"});
    store.Add(SimA, {"second"});
    store.Add(SimB, {"third"});
    // A listing of SIM A sees both of its messages still stored: they are
    // now the most recently seen.
    store.KeepOnly(SimA, {{"first"}, {"second"}});
    // The listing has made "first" and "second" newer than "third", so "third" goes, although it
    // was added after them.
    store.Add(SimB, {"fourth"});
    QCOMPARE(store.partCount(), 3);
    QVERIFY(!store.Contains(SimB, {"third"}));
    for (const char *kept : {"first", "second"})
        QVERIFY2(store.Contains(SimA, {QByteArray(kept)}), kept);
    QVERIFY(store.Contains(SimB, {"fourth"}));
    // The order survives the file.
    HandledMessages later(3);
    later.Open(path);
    later.Add(SimB, {"fifth"});
    // "first" and "second" were seen in the same listing, so either may be the older one. Exactly
    // one of them has to make room for "fifth".
    QCOMPARE(int(later.Contains(SimA, {"first"})) + int(later.Contains(SimA, {"second"})), 1);
    QVERIFY(later.Contains(SimB, {"fourth"}));
    QVERIFY(later.Contains(SimB, {"fifth"}));
}

void tst_HandledMessages::unreadableLinesSkipped()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("handled.txt");
    {
        HandledMessages store;
        store.Open(path);
        store.Add(SimA, {Hello});
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write("garbage\n0123 4567 8\n\n"); // and a line cut off by a crash:
    // Takes 20 characters of the second line and adds no newline, so the file ends in the middle
    // of a line. value(1) gives an empty array instead of failing when there is no such line.
    file.write(fileText(path).split('\n').value(1).left(20));
    file.close();
    HandledMessages store;
    store.Open(path);
    // The whole line written by Add still counts, while the damaged ones add nothing and do not
    // stop the reading.
    QCOMPARE(store.partCount(), 1);
    QVERIFY(store.Contains(SimA, {Hello}));
}

void tst_HandledMessages::fileThatCannotBeWritten_raisesAndRemembersForTheRun()
{
    QTemporaryDir dir;
    // A file stands where the folder should be.
    QFile blocker(dir.filePath("Data"));
    // With a plain file named Data, the folder Data cannot be made and writing the store's file
    // has to fail.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath("Data/handled.txt");
    HandledMessages store;
    store.Open(path);
    // Stays 0 when Add does not raise, and the comparison below then fails.
    qint32 number = 0;
    QString description;
    try {
        store.Add(SimA, {Hello});
    } catch (const KestalError &error) {
        number = error.number();
        description = error.description();
    }
    QCOMPARE(number, qint32(StandardError::PathNotFound));
    QVERIFY2(description.contains("<" + path + ">"), qPrintable(description));
    // The part was remembered although saving failed, so the message is not handed over again
    // while this store lives.
    QVERIFY(store.Contains(SimA, {Hello}));
}

QTEST_GUILESS_MAIN(tst_HandledMessages)
#include "tst_handledmessages.moc"
