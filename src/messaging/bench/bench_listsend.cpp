// Sends a generated message list through the list send, the real send core,
// the report and the cache, over the simulator with every delay at zero, and
// prints the time per message beside the pause the list send makes after
// each message (the floor), the first against the last thousand messages,
// and the peak memory.
//
//   bench_listsend [messages (10000)] [pause ms (50)]
//
// With "gateway" first, the same list goes through the SMS gateway backend to
// the fake SMSC of the tests (in a thread of its own), which answers each
// message after the given delay; the sent-messages journal is written too.
// It prints messages per second, first against last thousand, and the peak
// memory. Window 1 is the one-at-a-time path with its pause after each
// message; a larger window keeps that many on their way.
//
//   bench_listsend gateway [answer ms (0)] [window (10)] [messages (10000)] [pause ms (50)]

#include "FakeSmsc.h"
#include "messaging/ListSendPage.h"
#include "messaging/ListSender.h"
#include "messaging/SmsSender.h"
#include "records/AppContext.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "telvrax/SimulatorConfig.h"
#include "telvrax/SmppModemBackend.h"
#include "windows/ReportList.h"

#include "foundation/Counter.h"
#include "foundation/ErrClone.h"
#include "foundation/LockedResource.h"
#include "testsupport/FakeSession.h"
#include "testsupport/ProcessMemory.h"
#include "testsupport/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

void writeList(const QString &path, int messages)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (int i = 0; i < messages; ++i) {
        const QByteArray n = QByteArray::number(i);
        file.write("+39" + QByteArray::number(320000000 + i) + ";Customer " + n +
                   ";Hello <Reference>, your code is " + n + "\n");
    }
}

// The program's objects for one unattended list send over a temporary
// folder: the list written, the modem opened with open (also for a restart).
struct ListRun
{
    ListRun(int messages, int pauseMs, bool journal, std::function<void(Modem &)> open)
        : context(AppContext::Folders{dir.filePath("bin"), dir.filePath("config"), dir.filePath("user")}),
          report(context.log(), dialogs, context.smsCache(), [] { return true; }),
          sender(context, modem, report, lastError, failedRefs),
          list(context, page, lock, report, session, lastError, modem, sender)
    {
        context.setDialogs(&dialogs);
        listFile = dir.filePath("list.csv");
        context.SetCommandLineFile(listFile); // unattended: no questions
        context.settings().Load();
        QDir().mkpath(context.settings().LogPath);
        context.log().OpenLog(context.settings().LogPath);
        if (journal) {
            context.settings().TxMode = JournalMode::FixedFile;
            context.settings().TxFilename = dir.filePath("sent.csv");
            context.TxFile().OpenFile();
        }
        writeList(listFile, messages);
        open(modem);
        failedRefs.Init(1000, 9999, 1, Counter::StartAtMinimum, false);
        report.resize(600, 400);
        report.show();
        session.sendState = SendState::CommandLineBatch;
        session.sendSms = [this](const SMSStructPtr &record, bool modemBox, bool sendBox) {
            return sender.SendSms(record, modemBox, sendBox);
        };
        session.restartModem = [this, open](bool) {
            modem.Close();
            open(modem);
        };
        list.setPauseMs(pauseMs);
    }

    // The batch; the moment each message was done, from its start, in ns.
    QList<qint64> run()
    {
        QList<qint64> doneAt;
        QElapsedTimer clock;
        QObject::connect(&list, &ListSender::messageDone, [&] { doneAt << clock.nsecsElapsed(); });
        clock.start();
        list.BatchSend(listFile);
        total = clock.nsecsElapsed();
        return doneAt;
    }

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    AppContext context;
    QString listFile;
    Modem modem;
    LockedResource lock;
    ErrClone lastError;
    Counter failedRefs;
    ReportList report;
    ListSendPage page;
    SmsSender sender;
    FakeSession session;
    ListSender list;
    qint64 total = 0;
};

// The list through the gateway backend to the fake SMSC; see the top.
int runThroughGateway(const QStringList &args)
{
    const int answerMs = args.size() > 2 ? std::max(args.at(2).toInt(), 0) : 0;
    const int window = args.size() > 3 ? std::max(args.at(3).toInt(), 1) : 10;
    const int messages = args.size() > 4 ? std::max(args.at(4).toInt(), 2000) : 10000;
    const int pauseMs = args.size() > 5 ? std::max(args.at(5).toInt(), 0) : 50;

    FakeSmsc gateway;
    if (!gateway.start()) {
        std::fprintf(stderr, "fake SMSC: %s\n", qPrintable(gateway.errorString()));
        return 1;
    }
    gateway.setRecording(false);
    gateway.setAnswerDelayMs(answerMs);
    gateway.setReceipts(FakeSmsc::ReceiptStyle::None);
    SmppConfig config = gateway.clientConfig();
    config.window = window;
    ListRun run(messages, pauseMs, true, [config](Modem &modem) {
        if (!modem.backend()) {
            auto *backend = new SmppModemBackend();
            backend->setConfig(config);
            modem.setBackend(backend);
        }
        modem.Open(SmppConfig::ModemType, 0, QString(), 0, 60, 0);
    });

    const QList<qint64> doneAt = run.run();
    const double totalS = run.total / 1e9;
    const int sent = static_cast<int>(doneAt.size());
    if (sent != messages || run.list.failedCount() != 0) {
        std::fprintf(stderr, "batch did not run through: %d done, %d failed\n", sent, run.list.failedCount());
        return 1;
    }
    const double firstThousand = doneAt.at(999) / 1e9;
    const double lastThousand = (doneAt.last() - doneAt.at(sent - 1001)) / 1e9;
    std::printf("gateway, %d ms per answer, window %d%s\n", answerMs, window,
                window > 1 ? "" : qPrintable(QStringLiteral(", pause %1 ms").arg(pauseMs)));
    std::printf("messages            %d in %.1f s: %.0f msg/s\n", sent, totalS, sent / totalS);
    std::printf("first 1000          %.0f msg/s (loading included)\n", 1000 / firstThousand);
    std::printf("last 1000           %.0f msg/s\n", 1000 / lastThousand);
    std::printf("peak memory         %.1f MiB\n", peakMemoryMiB());
    run.modem.Close();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    InstallStringTables(QLocale(QLocale::English));
    if (args.size() > 1 && args.at(1) == QLatin1String("gateway"))
        return runThroughGateway(args);
    const int messages = args.size() > 1 ? std::max(args.at(1).toInt(), 1000) : 10000;
    const int pauseMs = args.size() > 2 ? std::max(args.at(2).toInt(), 0) : 50;

    ListRun run(messages, pauseMs, false, [](Modem &modem) {
        modem.setSimulatorConfig(SimulatorConfig::withDelays(0));
        modem.Open(-1, 1, QString(), 0, 60, 0);
    });
    const QList<qint64> doneAt = run.run();
    const double totalMs = run.total / 1e6;

    const int sent = static_cast<int>(doneAt.size());
    if (sent < 2000 || run.list.failedCount() != 0) {
        std::fprintf(stderr, "batch did not run through: %d done, %d failed\n", sent, run.list.failedCount());
        return 1;
    }
    // From the start (the list's loading included) to the 1000th message; from
    // the message before the last thousand to the last.
    const double firstThousand = doneAt.at(999) / 1e6;
    const double lastThousand = (doneAt.last() - doneAt.at(sent - 1001)) / 1e6;
    const double perMessage = totalMs / sent;
    std::printf("messages            %d (pause after each %d ms)\n", sent, pauseMs);
    std::printf("total               %.0f ms (loading and report lines included)\n", totalMs);
    std::printf("per message         %.3f ms, floor %d ms, overhead %.3f ms\n", perMessage, pauseMs,
                perMessage - pauseMs);
    std::printf("first 1000          %.0f ms (%.3f ms each, loading included)\n", firstThousand,
                firstThousand / 1000);
    std::printf("last 1000           %.0f ms (%.3f ms each)\n", lastThousand, lastThousand / 1000);
    std::printf("report lines        %d, cache %d records\n", run.report.lineCount(),
                run.context.smsCache().Count());
    std::printf("peak memory         %.1f MiB\n", peakMemoryMiB());
    return 0;
}
