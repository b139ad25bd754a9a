// Messages per second through the SMS gateway backend: 10,000 messages handed
// to the modem component with Submit, up to Window on their way, against the
// fake SMSC on loopback (in its own thread), which answers each submit at once
// or after a delay. Prints the rate over the whole run, over the first and
// the last thousand, and the memory: the resident size after the first
// thousand and at the end, and the high-water mark. Not a test: run it by hand
// (docs/benchmarks.md).
#include "FakeSmsc.h"

#include <telvrax/Modem.h>
#include <telvrax/SmppModemBackend.h>

#include <foundation/KestalError.h>
#include <testsupport/ProcessMemory.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <cstdio>

namespace {

double residentMemoryMiB()
{
    return residentMemoryKiB() / 1024.0;
}

struct Result
{
    double total = 0; // messages per second
    double first = 0;
    double last = 0;
    double rssAfterFirst = 0;
    double rssAtEnd = 0;
    int failed = 0;
};

// The blocking path for comparison: SendText one message after the other,
// as a send to one recipient does. Messages per second.
double runBlocking(int messages, int answerDelayMs)
{
    FakeSmsc gateway;
    if (!gateway.start())
        return 0;
    gateway.setRecording(false);
    gateway.setAnswerDelayMs(answerDelayMs);
    Modem modem;
    auto *backend = new SmppModemBackend();
    backend->setConfig(gateway.clientConfig());
    modem.setBackend(backend);
    QElapsedTimer clock;
    try {
        modem.Open(SmppConfig::ModemType, 0, QString(), 0, 60, 0);
        clock.start();
        for (int i = 0; i < messages; ++i)
            modem.SendText(QStringLiteral("+39333%1").arg(i, 7, 10, QLatin1Char('0')),
                           QStringLiteral("Message %1 of the benchmark run").arg(i), false);
    } catch (const KestalError &error) {
        std::fprintf(stderr, "blocking run: %s\n", qPrintable(error.description()));
        return 0;
    }
    const double rate = messages * 1000.0 / double(std::max<qint64>(1, clock.elapsed()));
    modem.Close();
    return rate;
}

Result runOnce(int messages, int window, int answerDelayMs, bool receipts)
{
    FakeSmsc gateway;
    Result result;
    if (!gateway.start()) {
        std::fprintf(stderr, "fake SMSC: %s\n", qPrintable(gateway.errorString()));
        return result;
    }
    gateway.setRecording(false);
    gateway.setAnswerDelayMs(answerDelayMs);
    gateway.setReceipts(receipts ? FakeSmsc::ReceiptStyle::Text : FakeSmsc::ReceiptStyle::None, 0);

    Modem modem;
    auto *backend = new SmppModemBackend();
    SmppConfig config = gateway.clientConfig();
    config.window = window;
    backend->setConfig(config);
    modem.setBackend(backend);
    try {
        modem.Open(SmppConfig::ModemType, 0, QString(), receipts ? 2 : 0, 60, 0);
    } catch (const KestalError &error) {
        std::fprintf(stderr, "open: %s\n", qPrintable(error.description()));
        return result;
    }
    QCoreApplication::processEvents(); // the start's own events, before the clock starts

    OutgoingSms message;
    message.AllowLong = true;
    message.MessageClass = -1;
    message.RequestReport = receipts;
    int handed = 0;
    int done = 0;
    QElapsedTimer clock;
    qint64 firstThousandMs = 0;
    qint64 lastThousandStartMs = 0;
    QEventLoop loop;
    const auto handOver = [&] {
        while (handed < messages && handed - done < modem.SubmitWindow()) {
            message.Destination.Number = QStringLiteral("+39333%1").arg(handed, 7, 10, QLatin1Char('0'));
            message.Text = QStringLiteral("Message %1 of the benchmark run").arg(handed);
            modem.Submit(message);
            ++handed;
        }
    };
    QObject::connect(&modem, &Modem::SubmitDone, &loop, [&](const SubmitOutcome &outcome) {
        if (!outcome.isSent())
            ++result.failed;
        ++done;
        if (done == 1000) {
            firstThousandMs = clock.elapsed();
            result.rssAfterFirst = residentMemoryMiB();
        }
        if (done == messages - 1000)
            lastThousandStartMs = clock.elapsed();
        if (done == messages)
            loop.quit();
        else
            handOver();
    });
    clock.start();
    handOver();
    loop.exec();
    const qint64 totalMs = std::max<qint64>(1, clock.elapsed());
    result.total = messages * 1000.0 / double(totalMs);
    result.first = 1000 * 1000.0 / double(std::max<qint64>(1, firstThousandMs));
    result.last = 1000 * 1000.0 / double(std::max<qint64>(1, totalMs - lastThousandStartMs));
    result.rssAtEnd = residentMemoryMiB();
    modem.Close();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The machine's Telvrax.ini stays out of it.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    const int messages = argc > 1 ? std::max(2000, QByteArray(argv[1]).toInt()) : 10000;
    const int window = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 10;

    std::printf("%d messages, window %d\n", messages, window);
    std::printf("%-28s %10s %10s %10s %10s %10s %8s\n", "case", "msg/s", "first 1k", "last 1k", "RSS@1k",
                "RSS end", "failed");
    struct Case
    {
        const char *name;
        int delayMs;
        bool receipts;
    };
    for (const Case &c : {Case{"0 ms per answer", 0, false}, Case{"20 ms per answer", 20, false},
                          Case{"20 ms, receipts asked", 20, true}}) {
        const Result r = runOnce(messages, window, c.delayMs, c.receipts);
        std::printf("%-28s %10.0f %10.0f %10.0f %9.1fM %9.1fM %8d\n", c.name, r.total, r.first, r.last,
                    r.rssAfterFirst, r.rssAtEnd, r.failed);
    }
    std::printf("peak memory (VmHWM) %.1f MiB\n", peakMemoryMiB());
    std::printf(
        "for comparison, SendText one at a time: %.0f msg/s at 0 ms, %.0f msg/s at 20 ms per answer\n",
        runBlocking(1000, 0), runBlocking(250, 20));
    return 0;
}
