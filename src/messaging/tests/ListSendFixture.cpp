/*
 * Builds a working list send around a simulated modem and routes its session callbacks back into
 * the fixture. The sendSms callback wraps the real SmsSender, running the test's hooks around it
 * and noting the button caption and destination of each send. Tests then read those notes, the
 * report lines and the message box prompts.
 */
#include "ListSendFixture.h"

#include "telvrax/SimulatorConfig.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

ListSendFixture::ListSendFixture(bool unattended, bool modemOpen)
    : ContextFixture(unattended ? QStringLiteral("list.csv") : QString())
{
    context->settings().IntlPrefix = QStringLiteral("+39");
    failedRefs.Init(1000, 9999, 1, Counter::StartAtMinimum, false);

    modem.setSimulatorConfig(SimulatorConfig::withDelays(0));
    if (modemOpen)
        openModem();

    report = std::make_unique<ReportList>(context->log(), dialogs, context->smsCache(),
                                          [this] { return !context->CommandLineFile().isEmpty(); });
    sender = std::make_unique<SmsSender>(*context, modem, *report, lastError, failedRefs);

    session.sendSms = [this](const SMSStructPtr &record, bool modemBox, bool sendBox) {
        // The index is the number of sends recorded so far, so the first message gets 0.
        if (beforeSend)
            beforeSend(static_cast<int>(sentTo.size()));
        // Read after beforeSend, so a caption changed by that hook is the one recorded.
        stopCaption << page.cmdSendList->text();
        qint32 result = 0;
        try {
            result = sender->SendSms(record, modemBox, sendBox);
        } catch (...) {
            // Raised after the send: recording it failed, not the send.
            sentTo << record->Destination();
            // The exception goes on to the caller, and afterSend is not run for this message.
            throw;
        }
        sentTo << record->Destination();
        // The destination is already appended, hence the minus one: after the first send the size
        // is 1 and the index 0, matching beforeSend.
        if (afterSend)
            afterSend(static_cast<int>(sentTo.size()) - 1);
        return result;
    };
    session.restartModem = [this](bool) {
        modem.Close();
        // With restartSucceeds false the modem stays closed, which is how a test plays a failed
        // restart.
        if (restartSucceeds)
            openModem();
    };
    session.modemState = [this] { return modem.State(); };
    // ListSender is handed the objects behind report and sender, so both must have been created by
    // now.
    list = std::make_unique<ListSender>(*context, page, lock, *report, session, lastError, modem, *sender);
    list->setPauseMs(0);
    page.SetStopMode(false);
}

void ListSendFixture::openModem()
{
    modem.Open(-1, 1, QString(), 0, 60, 0);
}

// The unattended run's list: the "list.csv" that ContextFixture puts in dir.
QString ListSendFixture::listPath() const
{
    return dir.filePath(QStringLiteral("list.csv"));
}

QString ListSendFixture::writeList(const QString &text, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

QStringList ListSendFixture::lines() const
{
    QStringList result;
    // The first ten characters are the time stamp; a line no longer than that comes out empty.
    for (int i = 0; i < report->lineCount(); ++i)
        result << report->lineText(i).mid(10);
    return result;
}

QStringList ListSendFixture::boxPrompts() const
{
    QStringList result;
    for (const ScriptedDialogs::Call &call : dialogs.messageBoxes())
        result << call.prompt;
    return result;
}
