// The program on an SMS gateway, end to end: the real binary from a copied
// folder, modem type 100 in its settings and the [Smpp] section of its
// Telvrax.ini pointing at the fake SMSC of this test. An unattended list goes
// out through the gateway with its receipts; a refused login and a gateway
// out of reach fail the start as a modem would, without the password
// anywhere.

#include "FakeSmsc.h"
#include "ProgramFiles.h"

#include <QFileInfo>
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

    void start(quint16 port, const QString &password, const QString &listText)
    {
        const QString root = dir.path();
        QVERIFY(copyFolder(SourceBinDir, root + "/bin"));
        writeText(root + "/config/Vardeck/Telvrax.ini",
                  QStringLiteral("[Smpp]\nHost=127.0.0.1\nPort=%1\nSystemId=vardeck\nPassword=%2\n"
                                 "SourceAddress=Vardeck\n")
                      .arg(port)
                      .arg(password));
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
        QStringList lines;
        for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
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
};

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
    QCOMPARE(out.filter(QRegularExpression("^SMS delivery \\(0\\) to <Anna, \\+39333100001>: OK")).size(), 1);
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

QTEST_GUILESS_MAIN(TestGatewayRun)
#include "tst_gatewayrun.moc"
