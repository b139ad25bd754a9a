// Sends a generated message list through the list send, the real send core,
// the report and the cache, over the simulator with every delay at zero, and
// prints the time per message beside the pause the list send makes after
// each message (the floor), the first against the last thousand messages,
// and the peak memory.
//
//   bench_listsend [messages (10000)] [pause ms (50)]

#include "messaging/ListSendPage.h"
#include "messaging/ListSender.h"
#include "messaging/SmsSender.h"
#include "records/AppContext.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "telvrax/SimulatorConfig.h"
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

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int messages = args.size() > 1 ? std::max(args.at(1).toInt(), 1000) : 10000;
    const int pauseMs = args.size() > 2 ? std::max(args.at(2).toInt(), 0) : 50;
    InstallStringTables(QLocale(QLocale::English));

    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    AppContext context(
        AppContext::Folders{dir.filePath("bin"), dir.filePath("config"), dir.filePath("user")});
    context.setDialogs(&dialogs);
    const QString listFile = dir.filePath("list.csv");
    context.SetCommandLineFile(listFile); // unattended: no questions
    context.settings().Load();
    QDir().mkpath(context.settings().LogPath);
    context.log().OpenLog(context.settings().LogPath);
    writeList(listFile, messages);

    Modem modem;
    modem.setSimulatorConfig(SimulatorConfig::withDelays(0));
    modem.Open(-1, 1, QString(), 0, 60, 0);
    LockedResource lock;
    ErrClone lastError;
    Counter failedRefs;
    failedRefs.Init(1000, 9999, 1, Counter::StartAtMinimum, false);
    ReportList report(context.log(), dialogs, context.smsCache(), [] { return true; });
    report.resize(600, 400);
    report.show();
    ListSendPage page;
    SmsSender sender(context, modem, report, lastError, failedRefs);

    FakeSession session;
    session.sendState = SendState::CommandLineBatch;
    session.sendSms = [&](const SMSStructPtr &record, bool modemBox, bool sendBox) {
        return sender.SendSms(record, modemBox, sendBox);
    };
    session.restartModem = [&](bool) {
        modem.Close();
        modem.Open(-1, 1, QString(), 0, 60, 0);
    };
    ListSender list(context, page, lock, report, session, lastError, modem, sender);
    list.setPauseMs(pauseMs);

    // The moment each message was done, from the start of the batch.
    QList<qint64> doneAt;
    doneAt.reserve(messages);
    QElapsedTimer clock;
    QObject::connect(&list, &ListSender::messageDone, [&] { doneAt << clock.nsecsElapsed(); });
    clock.start();
    list.BatchSend(listFile);
    const double totalMs = clock.nsecsElapsed() / 1e6;

    const int sent = static_cast<int>(doneAt.size());
    if (sent < 2000 || list.failedCount() != 0) {
        std::fprintf(stderr, "batch did not run through: %d done, %d failed\n", sent, list.failedCount());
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
    std::printf("report lines        %d, cache %d records\n", report.lineCount(), context.smsCache().Count());
    std::printf("peak memory         %.1f MiB\n", peakMemoryMiB());
    return 0;
}
