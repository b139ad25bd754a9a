// The journals survive the program being killed at any moment: the real
// program sends a list of a few hundred messages unattended on the
// simulator with every delay at zero, and is killed with SIGKILL at random
// moments (start-up, mid-list), run after run on the same journals. After
// each kill every journal line is whole, every message the report said was
// sent has its journal line, and the next run only appends. The moments come
// from a seed printed at the start; VARDECK_CRASH_SEED=<seed> repeats a run.

#include "ProgramFiles.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString SourceBinDir = QStringLiteral(VARDECK_BIN_DIR);
constexpr int Messages = 250;
constexpr int Kills = 6;
constexpr int RunTimeout = 20000;

// The fields of one journal line (separator ";", text fields quoted with
// their quotes doubled); nothing when the line is not well formed, as a
// torn or merged line would not be.
std::optional<QStringList> parseLine(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    bool afterQuote = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c != u'"') {
                field += c;
            } else if (i + 1 < line.size() && line.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else {
                quoted = false;
                afterQuote = true;
            }
        } else if (c == u';') {
            fields << field;
            field.clear();
            afterQuote = false;
        } else if (c == u'"' && field.isEmpty() && !afterQuote) {
            quoted = true;
        } else if (afterQuote || c == u'"' || c == u'\r' || c == u'\n') {
            return std::nullopt;
        } else {
            field += c;
        }
    }
    if (quoted)
        return std::nullopt;
    fields << field;
    return fields;
}

const QRegularExpression DateTime(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$"));

// Why the journal's lines are not all whole records of their kind ("" when
// they are); each MO line of a sent message is added to sent as
// "reference number".
QString checkLines(const QString &text, const QString &kinds, QSet<QString> *sent = nullptr)
{
    if (text.isEmpty())
        return QString();
    if (!text.endsWith(QLatin1String("\r\n")))
        return QStringLiteral("the last line is torn: ") + text.right(120);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeLast();
    for (const QString &line : std::as_const(lines)) {
        const std::optional<QStringList> fields = parseLine(line);
        if (!fields || fields->size() < 4 || !DateTime.match(fields->at(0)).hasMatch())
            return QStringLiteral("not a whole record: ") + line;
        const QString kind = fields->at(2);
        const int expected = kind == QLatin1String("MO")   ? 9
                             : kind == QLatin1String("MT") ? 7
                             : kind == QLatin1String("SR") ? (fields->size() == 6 ? 6 : 9)
                                                           : -1;
        if (!kinds.contains(kind) || fields->size() != expected)
            return QStringLiteral("a record of the wrong kind or length: ") + line;
        if (kind == QLatin1String("MO") && fields->at(3) == QLatin1String("0") && sent)
            sent->insert(fields->at(4) + u' ' + fields->at(5));
    }
    return QString();
}

} // namespace

class TestCrashConsistency : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(SourceBinDir + "/vardeck").isExecutable(), "build the vardeck target first");
    }
    void killedAtRandomMoments_journalsStayWholeAndComplete();
};

void TestCrashConsistency::killedAtRandomMoments_journalsStayWholeAndComplete()
{
    bool fromEnvironment = false;
    const quint32 seed = quint32(qEnvironmentVariableIntValue("VARDECK_CRASH_SEED", &fromEnvironment));
    const quint32 used = fromEnvironment ? seed : QRandomGenerator::global()->generate();
    QRandomGenerator random(used);
    qInfo("seed %u (VARDECK_CRASH_SEED=%u repeats these moments)", used, used);

    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(copyFolder(SourceBinDir, root + "/bin"));
    QVERIFY(writeText(root + "/bin/Telvrax.ini", "[Simulator]\nConnectDelayMs=0\nSendDelayMs=0\n"
                                                 "CommandDelayMs=0\nReportDelayMs=0\nReplyDelayMs=0\n"));
    const QString sentFile = root + "/sent.csv";
    const QString receivedFile = root + "/received.csv";
    // Delivery reports asked for, so reports and received messages are
    // journalled between the sends.
    QVERIFY(writeText(root + "/config/Vardeck/Vardeck.ini",
                      "[Settings]\nVersion=2.14.0\nModemType=-1\nCommPort=1\nAskStatusReport=-1\n"
                      "TxMode=3\nTxFilename=" +
                          sentFile + "\nRxMode=3\nRxFilename=" + receivedFile + "\n"));
    // Texts with the separator, quotes and characters beyond ASCII.
    QString list;
    for (int i = 0; i < Messages; ++i) {
        const QString text = i % 3 == 0   ? QString("\"a; b \"\"%1\"\" è €\"").arg(i)
                             : i % 3 == 1 ? QString("plain %1").arg(i)
                                          : QString("two<Return>lines %1").arg(i);
        list += QString("+39333%1;Name %2;%3\n").arg(100000 + i).arg(i).arg(text);
    }
    QVERIFY(writeText(root + "/list.csv", list));

    QString sentBefore;
    QString receivedBefore;
    const QRegularExpression reportedSent(
        QStringLiteral("SMS\\((\\d+)\\) sent to <(?:[^>]*, )?(\\+\\d+)>: OK"));
    for (int run = 0; run <= Kills; ++run) {
        const bool last = run == Kills;
        QProcess process;
        process.setProcessEnvironment(programEnvironment(root));
        process.start(root + "/bin/vardeck", {root + "/list.csv"});
        QVERIFY(process.waitForStarted());

        // A quarter of the kills during the start, the others during the
        // list; the last run ends on SIGTERM instead, a normal shutdown.
        QByteArray out;
        const bool duringStart = !last && random.bounded(4) == 0;
        if (!duringStart) {
            QTRY_VERIFY_WITH_TIMEOUT(
                (out += process.readAllStandardOutput()).contains("Sending 250 messages") ||
                    process.state() == QProcess::NotRunning,
                RunTimeout);
            QCOMPARE(process.state(), QProcess::Running);
        }
        const int wait = int(duringStart ? random.bounded(800) : random.bounded(3000));
        QTest::qWait(wait);
        QCOMPARE(process.state(), QProcess::Running);
        QVERIFY(::kill(pid_t(process.processId()), last ? SIGTERM : SIGKILL) == 0);
        QVERIFY(process.waitForFinished(RunTimeout));
        out += process.readAllStandardOutput();
        const QString context = QString("run %1, %2 ms after %3")
                                    .arg(run)
                                    .arg(wait)
                                    .arg(duringStart ? "the start" : "the first send");
        if (last) {
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 1); // the list was not all sent
        } else {
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        }

        // Only appended to, and only whole records.
        const QString sent = readText(sentFile);
        const QString received = readText(receivedFile);
        QVERIFY2(sent.startsWith(sentBefore), qPrintable(context));
        QVERIFY2(received.startsWith(receivedBefore), qPrintable(context));
        QSet<QString> journalled;
        const QString sentProblem = checkLines(sent.mid(sentBefore.size()), "MO SR", &journalled);
        QVERIFY2(sentProblem.isEmpty(), qPrintable(context + ": " + sentProblem));
        const QString receivedProblem = checkLines(received.mid(receivedBefore.size()), "MT");
        QVERIFY2(receivedProblem.isEmpty(), qPrintable(context + ": " + receivedProblem));

        // Every message the report called sent is in this run's lines.
        int reported = 0;
        for (const QRegularExpressionMatch &match : reportedSent.globalMatch(QString::fromUtf8(out))) {
            ++reported;
            const QString key = match.captured(1) + u' ' + match.captured(2);
            QVERIFY2(journalled.contains(key), qPrintable(context + ": not journalled: " + key));
        }
        qInfo("%s: %d messages reported sent", qPrintable(context), reported);
        sentBefore = sent;
        receivedBefore = received;
    }
}

QTEST_GUILESS_MAIN(TestCrashConsistency)
#include "tst_crashconsistency.moc"
