// List files as users hand them to the unattended batch, end to end: the real
// program, started headless with the list on its command line. The runs
// start together (each counts down for ten seconds) and are checked one by
// one: exit status, the report lines on standard output and the journal.

#include "ProgramFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

const QString SourceBinDir = QStringLiteral(VARDECK_BIN_DIR);
constexpr int RunTimeout = 25000;

// One unattended run from a copy of the bin folder, with its own settings
// and a fast simulator; the list is written by the caller before start.
struct Run
{
    QTemporaryDir dir;
    QProcess process;

    QString list() const { return dir.path() + "/list.csv"; }
    void writeList(const QByteArray &bytes) const
    {
        QFile file(list());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    void start()
    {
        const QString root = dir.path();
        QVERIFY(copyFolder(SourceBinDir, root + "/bin"));
        writeText(root + "/config/Vardeck/Telvrax.ini",
                  "[Simulator]\nConnectDelayMs=5\nSendDelayMs=5\nCommandDelayMs=5\nReportDelayMs=50\n"
                  "ReplyDelayMs=100\n");
        writeText(root + "/config/Vardeck/Vardeck.ini",
                  "[Settings]\nVersion=2.14.0\nModemType=-1\nCommPort=1\nTxMode=3\nTxFilename=" + root +
                      "/sent.csv\n");
        process.setProcessEnvironment(programEnvironment(root));
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(root + "/bin/vardeck", {list()});
    }
    QStringList output()
    {
        QStringList lines;
        for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
            if (!line.isEmpty())
                lines << line.mid(10); // without the time stamp
        return lines;
    }
    QString journal() const { return readText(dir.path() + "/sent.csv"); }
};

} // namespace

class TestListFilesRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(SourceBinDir + "/vardeck").isExecutable(), "build the vardeck target first");
    }
    void listsSideBySide();
};

void TestListFilesRun::listsSideBySide()
{
    // Lines ending in CR alone, as old Mac programs wrote them.
    Run oldMac;
    oldMac.writeList("+39333100001;Anna;one\r+39333100002;Bruno;two\r+39333100003;Carla;three\r");
    // A FIFO nobody writes to: opening it for reading would wait for ever.
    Run fifo;
    QCOMPARE(::mkfifo(QFile::encodeName(fifo.list()).constData(), 0600), 0);
    // A number nobody can dial, after one that is fine.
    Run longNumber;
    longNumber.writeList("+39333100001;Anna;one\n+393331000020000000000;Bruno;two\n");
    const QList<Run *> runs{&oldMac, &fifo, &longNumber};
    for (Run *run : runs) {
        run->start();
        QVERIFY(run->process.waitForStarted());
    }
    for (Run *run : runs) {
        QVERIFY(run->process.waitForFinished(RunTimeout));
        QCOMPARE(run->process.exitStatus(), QProcess::NormalExit);
    }

    // Each recipient its own message with its own text, none inside another's.
    QCOMPARE(oldMac.process.exitCode(), 0);
    QStringList out = oldMac.output();
    QVERIFY2(out.contains("Message sending completed (3 messages OK)."), qPrintable(out.join('\n')));
    for (const char *sent : {"<Anna, +39333100001>: OK   (\"one\")", "<Bruno, +39333100002>: OK   (\"two\")",
                             "<Carla, +39333100003>: OK   (\"three\")"})
        QCOMPARE(
            out.filter(QRegularExpression("^SMS\\(\\d+\\) sent to " + QRegularExpression::escape(sent) + "$"))
                .size(),
            1);
    QCOMPARE(oldMac.journal().count("\r\n"), 3);

    // Refused at once, nothing sent, and the program still ends by itself.
    QCOMPARE(fifo.process.exitCode(), 2);
    out = fifo.output();
    QVERIFY2(!out.filter(QRegularExpression("^Error reading file: ERROR=75: .*\\(not a regular file\\)"))
                  .isEmpty(),
             qPrintable(out.join('\n')));
    QCOMPARE(out.last(), QString("Application shutdown..."));
    QVERIFY(fifo.journal().isEmpty());

    // Refused at its line before the first message went.
    QCOMPARE(longNumber.process.exitCode(), 2);
    out = longNumber.output();
    QVERIFY2(
        !out.filter(QRegularExpression("ERROR=1002: .*line 2: .*Field <TelNum> contains a number too long "
                                       "\\(max 20 digits\\)\\."))
             .isEmpty(),
        qPrintable(out.join('\n')));
    QVERIFY(longNumber.journal().isEmpty());
}

QTEST_GUILESS_MAIN(TestListFilesRun)
#include "tst_listfilesrun.moc"
