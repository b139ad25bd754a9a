// The program on an SMS gateway, end to end: the real binary from a copied
// folder, modem type 100 in its settings and the [Smpp] section of its
// Telvrax.ini pointing at the fake SMSC of this test. An unattended list goes
// out through the gateway with its receipts; a refused login and a gateway
// out of reach fail the start as a modem would, without the password
// anywhere. Longer lists go with several messages on their way at once: each
// message gets its one result line and journal line, its receipt finds it,
// and SIGTERM in the middle leaves nothing handed over unaccounted for.

#include "FakeSmsc.h"
#include "ProgramFiles.h"

#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString SourceBinDir = QStringLiteral(VARDECK_BIN_DIR);
const QString Password = QStringLiteral("Pw9!rx");
constexpr int RunTimeout = 60000;

struct Run
{
    QTemporaryDir dir;
    QProcess process;
    QByteArray written; // standard output so far

    // smppExtra: more lines of the [Smpp] section.
    void start(quint16 port, const QString &password, const QString &listText, const QString &smppExtra = {})
    {
        const QString root = dir.path();
        QVERIFY(copyFolder(SourceBinDir, root + "/bin"));
        writeText(root + "/config/Vardeck/Telvrax.ini",
                  QStringLiteral("[Smpp]\nHost=127.0.0.1\nPort=%1\nSystemId=vardeck\nPassword=%2\n"
                                 "SourceAddress=Vardeck\n")
                          .arg(port)
                          .arg(password) +
                      smppExtra);
        writeText(root + "/config/Vardeck/Vardeck.ini",
                  "[Settings]\nVersion=2.14.0\nModemType=100\nCommPort=1\nAskStatusReport=-1\nModemLog=-1\n"
                  "TxMode=3\nTxFilename=" +
                      root + "/sent.csv\n");
        writeText(root + "/list.csv", listText);
        process.setProcessEnvironment(programEnvironment(root));
        process.start(root + "/bin/vardeck", {root + "/list.csv"});
    }

    QStringList output()
    {
        written += process.readAllStandardOutput();
        QStringList lines;
        for (const QString &line : QString::fromUtf8(written).split('\n'))
            if (!line.isEmpty())
                lines << line.mid(10); // without the time stamp
        return lines;
    }
    QString everythingWritten()
    {
        return readText(dir.path() + "/Log/Vardeck.log") +
               readText(dir.path() + "/state/Vardeck/Telvrax.log") + readText(dir.path() + "/sent.csv");
    }
    QString journal() const { return readText(dir.path() + "/sent.csv"); }
    // The journal's sent-message lines as result, reference, number.
    QList<QStringList> sentRows() const
    {
        QList<QStringList> rows;
        for (const QString &line : journal().split('\n')) {
            QStringList fields = line.split(';');
            for (QString &field : fields)
                field.remove('"');
            if (fields.size() >= 6 && fields.at(2) == "MO")
                rows << QStringList{fields.at(3), fields.at(4), fields.at(5)};
        }
        return rows;
    }
};

// count numbers from +39333100001 on, each with a text of its own.
QString numberedList(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("+39333%1;Person %2;message %2\n").arg(100000 + i).arg(i);
    return text;
}

// The result lines of the report as number -> the lines about it.
QMap<QString, QStringList> resultsByNumber(const QStringList &lines)
{
    static const QRegularExpression result(
        "^(?:SMS\\(\\d+\\) sent to|Sending SMS to) <[^<>]*?(\\+\\d+)>: (?!\\.{9}$)");
    QMap<QString, QStringList> byNumber;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = result.match(line);
        if (match.hasMatch())
            byNumber[match.captured(1)] << line;
    }
    return byNumber;
}

} // namespace

class TestGatewayRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(SourceBinDir + "/vardeck").isExecutable(), "build the vardeck target first");
    }
    void unattendedRunsSideBySide();
    void listWithSeveralOnTheirWay_data();
    void listWithSeveralOnTheirWay();
    void sigtermWithMessagesOnTheirWay();
};

void TestGatewayRun::unattendedRunsSideBySide()
{
    FakeSmsc gateway;
    QVERIFY2(gateway.start(), qPrintable(gateway.errorString()));
    gateway.setLogin(QStringLiteral("vardeck"), Password);
    gateway.refuseDestination(QStringLiteral("39000"), 0x0B); // ESME_RINVDSTADR

    FakeSmsc closed; // started and closed: a port nobody listens on
    QVERIFY(closed.start());
    const quint16 deadPort = closed.port();
    closed.setListening(false);

    Run sent;
    Run refused;
    Run unreachable;
    sent.start(gateway.port(), Password,
               "+39333100001;Anna;hello <Reference>\n+39333100002;Bruno;a long one: " + QString(170, u'x') +
                   "\n+39000111;Nobody;never\n");
    refused.start(gateway.port(), QStringLiteral("Wrong7"), "+39333100001;Anna;x\n");
    unreachable.start(deadPort, Password, "+39333100001;Anna;x\n");
    for (Run *run : {&sent, &refused, &unreachable}) {
        QVERIFY(run->process.waitForStarted());
    }
    for (Run *run : {&sent, &refused, &unreachable}) {
        QVERIFY(run->process.waitForFinished(RunTimeout));
        QCOMPARE(run->process.exitStatus(), QProcess::NormalExit);
    }

    // Through the gateway: the startup names it, every message goes (the long
    // one in two parts), the refused number fails in every pass as a message
    // error, and the receipts come back to the sent records.
    QCOMPARE(sent.process.exitCode(), 1);
    QStringList out = sent.output();
    const QString all = out.join('\n');
    QVERIFY2(out.contains("Modem status: READY (FakeSMSC SMPP 3.4 transceiver - 3.4)"), qPrintable(all));
    QCOMPARE(out.filter(QRegularExpression(
                            "^SMS\\(0\\) sent to <Anna, \\+39333100001>: OK   \\(\"hello Anna\"\\)$"))
                 .size(),
             1);
    QCOMPARE(out.filter(QRegularExpression("^SMS\\(1\\) sent to <Bruno, \\+39333100002>: OK")).size(), 1);
    QCOMPARE(out.filter("Sending SMS to <Nobody, +39000111>: ERROR=14001").size(), 3);
    QVERIFY2(out.filter("MODEM ERROR").isEmpty(), qPrintable(all));
    QVERIFY2(
        out.filter(QRegularExpression("^SMS delivery \\(0\\) to <Anna, \\+39333100001>: OK")).size() == 1,
        qPrintable(out.filter(QRegularExpression("delivery|completed|shutdown|Retry|Sending")).join('\n')));
    QCOMPARE(out.filter(QRegularExpression("^SMS delivery \\(1\\) to <Bruno, \\+39333100002>: OK")).size(),
             1);
    QVERIFY(sent.journal().count("+39333100001") >= 1);
    const QList<Smpp::ShortMessage> submits = gateway.submits();
    QCOMPARE(submits.size(), 1 + 2 + 3);
    QCOMPARE(submits[0].source, QByteArray("Vardeck"));
    QCOMPARE(submits[0].sourceTon, quint8(5));
    QCOMPARE(submits[0].destination, QByteArray("39333100001"));
    QCOMPARE(submits[0].registeredDelivery, quint8(1));
    QVERIFY(readText(sent.dir.path() + "/state/Vardeck/Telvrax.log").contains("bind_transceiver"));
    QVERIFY(!sent.everythingWritten().contains(Password));

    // A refused login: the start fails once (no retry helps), nothing sent.
    QCOMPARE(refused.process.exitCode(), 2);
    out = refused.output();
    QVERIFY2(!out.filter("ERROR=15003").isEmpty(), qPrintable(out.join('\n')));
    QVERIFY(out.filter("Retrying modem initialization").isEmpty());
    QVERIFY(!refused.everythingWritten().contains(QLatin1String("Wrong7")));

    // Out of reach: the communication failure of a modem, retried twice.
    QCOMPARE(unreachable.process.exitCode(), 2);
    out = unreachable.output();
    QCOMPARE(out.filter("ERROR=15002").size(), 3);
    QCOMPARE(out.filter("Retrying modem initialization...").size(), 2);
}

void TestGatewayRun::listWithSeveralOnTheirWay_data()
{
    QTest::addColumn<int>("messages");
    QTest::addColumn<bool>("refusedNumber");
    QTest::addColumn<int>("throttled"); // submits answered ESME_RTHROTTLED first
    QTest::addColumn<int>("exitCode");

    QTest::newRow("25 messages, throttled, one number refused in every pass") << 25 << true << 3 << 1;
    QTest::newRow("25 messages, all sent") << 25 << false << 0 << 0;
}

void TestGatewayRun::listWithSeveralOnTheirWay()
{
    QFETCH(int, messages);
    QFETCH(bool, refusedNumber);
    QFETCH(int, throttled);
    QFETCH(int, exitCode);

    FakeSmsc gateway;
    QVERIFY2(gateway.start(), qPrintable(gateway.errorString()));
    gateway.setLogin(QStringLiteral("vardeck"), Password);
    gateway.setAnswerDelayMs(20);
    // The receipt right behind the answer: it must find the record already made.
    gateway.setReceipts(FakeSmsc::ReceiptStyle::Text, 0);
    gateway.refuseDestination(QStringLiteral("39000"), 0x0B); // ESME_RINVDSTADR
    if (throttled > 0)
        gateway.refuseNextSubmits(0x58, throttled); // ESME_RTHROTTLED

    Run run;
    run.start(gateway.port(), Password,
              numberedList(messages) + (refusedNumber ? "+39000111;Nobody;never\n" : ""),
              "Window=5\nMaxPerSecond=400\n");
    QVERIFY(run.process.waitForFinished(RunTimeout));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), exitCode);

    const QStringList out = run.output();
    const QString all = out.join('\n');
    QVERIFY2(gateway.mostOutstanding() > 1 && gateway.mostOutstanding() <= 5,
             qPrintable(QString::number(gateway.mostOutstanding())));
    const QMap<QString, QStringList> results = resultsByNumber(out);
    QCOMPARE(results.size(), messages + (refusedNumber ? 1 : 0));
    const QList<QStringList> rows = run.sentRows();
    static const QRegularExpression sent("^SMS\\((\\d+)\\) sent to <Person \\d+, (\\+\\d+)>: OK");
    for (int i = 1; i <= messages; ++i) {
        const QString number = QStringLiteral("+39333%1").arg(100000 + i);
        // One result line, its receipt for the same reference, one journal line.
        const QStringList lines = results.value(number);
        QCOMPARE(lines.size(), 1);
        const QRegularExpressionMatch match = sent.match(lines.first());
        QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
        const QString reference = match.captured(1);
        QCOMPARE(out.filter(QRegularExpression("^SMS delivery \\(" + reference + "\\) to <Person \\d+, \\" +
                                               number + ">: OK"))
                     .size(),
                 1);
        QCOMPARE(std::count(rows.begin(), rows.end(), QStringList{"0", reference, number}), 1);
    }
    if (refusedNumber) {
        QCOMPARE(results.value("+39000111").size(), 3);
        QCOMPARE(results.value("+39000111").filter("ERROR=14001").size(), 3);
        QCOMPARE(std::count(rows.begin(), rows.end(), QStringList{"14001", "0", "+39000111"}), 3);
    }
    QCOMPARE(rows.size(), messages + (refusedNumber ? 3 : 0));
    QCOMPARE(gateway.submitCount(), messages + throttled + (refusedNumber ? 3 : 0));
    QVERIFY2(out.filter("MODEM ERROR").isEmpty(), qPrintable(all));
}

void TestGatewayRun::sigtermWithMessagesOnTheirWay()
{
    FakeSmsc gateway;
    QVERIFY2(gateway.start(), qPrintable(gateway.errorString()));
    gateway.setLogin(QStringLiteral("vardeck"), Password);
    gateway.setAnswerDelayMs(300);

    Run run;
    run.start(gateway.port(), Password, numberedList(60), "Window=10\n");
    QVERIFY(run.process.waitForStarted());
    // Ended once a few messages are done, with the next ones on their way.
    QTRY_VERIFY_WITH_TIMEOUT(run.output().filter(" sent to <").size() >= 3, RunTimeout);
    run.process.terminate();
    QVERIFY(run.process.waitForFinished(RunTimeout));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 1);

    // Every message the gateway got has its one result line and journal
    // line; nothing after them was handed over.
    const QStringList out = run.output();
    const QMap<QString, QStringList> results = resultsByNumber(out);
    const QList<QStringList> rows = run.sentRows();
    QVERIFY2(results.size() < 60, qPrintable(out.join('\n')));
    QCOMPARE(gateway.submitCount(), int(results.size()));
    QCOMPARE(rows.size(), int(results.size()));
    for (const Smpp::ShortMessage &submit : gateway.submits()) {
        const QString number = '+' + QString::fromLatin1(submit.destination);
        QCOMPARE(results.value(number).size(), 1);
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const QStringList &fields) { return fields.at(2) == number; });
        QVERIFY2(row != rows.end(), qPrintable(number));
        // The answers on their way were awaited: sent, and journalled so.
        QCOMPARE(row->at(0), QString("0"));
        QVERIFY2(results.value(number).first().startsWith("SMS("), qPrintable(results.value(number).first()));
    }
}

QTEST_GUILESS_MAIN(TestGatewayRun)
#include "tst_gatewayrun.moc"
