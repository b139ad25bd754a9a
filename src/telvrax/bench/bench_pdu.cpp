// Messages per second through the PDU codec: encoding single and long
// messages, decoding modem-style PDUs.
#include <telvrax/SmsPdu.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace {

// Runs the job repeatedly for about the given time; returns jobs per second.
double rate(const std::function<void()> &job, qint64 milliseconds)
{
    // The loop reads the clock only between batches of 100 runs, so the timer's cost hardly weighs
    // on a short job. A slow job may overrun the time by up to one batch.
    QElapsedTimer timer;
    timer.start();
    qint64 runs = 0;
    while (timer.elapsed() < milliseconds) {
        for (int i = 0; i < 100; ++i)
            job();
        runs += 100;
    }
    // The clock is read again so that the overrun of the last batch counts too. The floor of 1
    // avoids a division by zero when no measurable time has passed.
    return double(runs) * 1000.0 / double(qMax<qint64>(timer.elapsed(), 1));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number reads as 0; no batch is run then and each rate prints as 0.
    const qint64 milliseconds = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000;

    SubmitRequest shortGsm;
    shortGsm.destination = QStringLiteral("+393471234567");
    shortGsm.text = QStringLiteral("Ciao, ci vediamo alle 8? Costo 5€");
    SubmitRequest longGsm = shortGsm;
    // At 153 septets per part, three parts hold 459 and four hold 612, so 600 letters need four.
    longGsm.text = QString(600, QLatin1Char('x'));
    SubmitRequest longUcs2 = shortGsm;
    // The phrase is 16 UTF-16 units, the emoji taking two, so 20 copies make 320. At 67 units a
    // part that needs five.
    longUcs2.text = QStringLiteral("Привет, мир! 😀 ").repeated(20);

    const QByteArray deliverGsm =
        "0791933395066900040C9193431732547600004250719003008018C374F8CD028DD3207B999C0EB7DFA0309B"
        "5D06E17E";
    const QByteArray deliverUcs2 =
        "07919761989901F0040B919761214365F700083221133295852118041F04400438043204350442002C0"
        "020043C043804400021";
    const QByteArray report = "0791933395066900062A0C91934317325476425071900300804250719003218000";

    struct Case
    {
        const char *name;
        std::function<void()> job;
    };
    const Case cases[] = {
        {"encode single GSM", [&] { SmsPdu::encodeSubmit(shortGsm); }},
        {"encode 4-part GSM", [&] { SmsPdu::encodeSubmit(longGsm); }},
        {"encode 5-part UCS2", [&] { SmsPdu::encodeSubmit(longUcs2); }},
        {"decode GSM deliver", [&] { SmsPdu::decode(deliverGsm); }},
        {"decode UCS2 deliver", [&] { SmsPdu::decode(deliverUcs2); }},
        {"decode status report", [&] { SmsPdu::decode(report); }},
    };
    for (const Case &c : cases)
        std::printf("%-22s %12.0f messages/s\n", c.name, rate(c.job, milliseconds));
    return 0;
}
