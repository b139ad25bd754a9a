/*
 * Handles the settings page's buttons for the SIM and the network. Modem failures while reading
 * messages or changing the forwarding are logged and handed to the connection to report, while a
 * refused service centre number leads back to the question. The forwarding code treats "0" as its
 * one value for no forwarding, from the query through the comparison to the report lines.
 */
#include "SimOperations.h"

#include "ModemConnection.h"
#include "ModemSettingsPage.h"

#include "records/AppContext.h"
#include "records/SessionServices.h"
#include "telvrax/Modem.h"

#include "foundation/Dialogs.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/Locker.h"
#include "foundation/MPointer.h"
#include "foundation/PhoneNumberCheck.h"
#include "foundation/ReportSink.h"

#include <QPushButton>

namespace {

QString sourceName()
{
    return ProgramName() + QStringLiteral(".SimOperations");
}

// The component answers "" for no forwarding; the program handles it as "0".
QString forwardingOrZero(const QString &number)
{
    // Both the number read and the result of a change pass through here, so "off" compares equal
    // to the "0" a user types.
    return number.isEmpty() ? QStringLiteral("0") : number;
}

} // namespace

SimOperations::SimOperations(AppContext &context, Modem &modem, LockedResource &modemExclusive,
                             ModemConnection &connection, ModemSettingsPage &page, ReportSink &report,
                             SessionServices &session, QObject *parent)
    : QObject(parent), m_context(context), m_modem(modem), m_modemExclusive(modemExclusive),
      m_connection(connection), m_page(page), m_report(report), m_session(session)
{
    connect(m_page.cmdSMSC, &QPushButton::clicked, this, &SimOperations::cmdSMSC_Click);
    connect(m_page.cmdReadMessages, &QPushButton::clicked, this, &SimOperations::cmdReadMessages_Click);
    connect(m_page.cmdCallForward, &QPushButton::clicked, this, &SimOperations::cmdCallForward_Click);
}

void SimOperations::cmdSMSC_Click()
{
    Dialogs *dialogs = m_context.dialogs();
    if (!dialogs)
        return;
    Settings &settings = m_context.settings();
    const QString title = GetResString(7422);
    // Asked again after every refused number, proposing the stored one.
    for (;;) {
        const QString answer =
            dialogs->inputBox(GetResString(7423), title, settings.SmscAddr).value_or(QString());
        // An unchanged answer ends the dialogue before any check or restart. An empty answer with
        // no number stored also ends here, so the branch below runs only when there is a number to
        // clear.
        if (answer == settings.SmscAddr)
            return;
        if (answer.isEmpty()) {
            // Applies at the next connection: the SIM's own number is used then.
            settings.SmscAddr.clear();
            return;
        }
        try {
            // The exception goes to the catch below, which shows its text, and the loop then asks
            // again. The number is stored only after this check has passed.
            if (!IsInternationalNumber(answer))
                raiseError(1002, sourceName(), GetLibResString(105));
            settings.SmscAddr = answer;
            if (m_modem.State() != ModemState::Disconnected) {
                m_session.ApplyFileSettings();
                m_connection.RestartModem(false);
            }
            return;
        } catch (const std::exception &error) {
            m_report.ShowMsgBox(recordOf(error).description, Dialogs::Exclamation, title);
        }
    }
}

void SimOperations::cmdReadMessages_Click()
{
    // Taken before the question below, so no other holder of the lock can start between the user's
    // consent and the reading.
    Locker locker;
    if (!locker.TryTake(m_modemExclusive, m_page.cmdReadMessages))
        return;
    MPointer busy;
    if (m_modem.DeleteAfterRead()) {
        // With deletion after reading switched on, an answer other than Ok leaves before the modem
        // is asked for the messages.
        const int answer = m_report.ShowMsgBox(GetResString(7421), Dialogs::OkCancel + Dialogs::Question,
                                               GetResString(7420));
        if (answer != Dialogs::Ok)
            return;
    }
    try {
        ReadStoredMessages();
    } catch (...) {
        // ReadStoredMessages reports its own failures; nothing more to say here.
    }
}

// Takes no lock itself: cmdReadMessages_Click takes it before the call, and any other caller must
// see to that too.
void SimOperations::ReadStoredMessages()
{
    MPointer busy;
    m_report.ReportAppend(GetResString(7130), -1, false);
    try {
        const QList<IncomingSms> messages = m_modem.ReadSimMessages(0, m_modem.DeleteAfterRead());
        // The whole list is fetched and announced before the first message is handled. A failure
        // during the fetch therefore hands on nothing, and one in the loop skips the rest.
        m_session.StoredMessagesListed(messages);
        for (const IncomingSms &message : messages)
            m_session.StoredMessageRead(message);
        m_report.ReportAppend(GetResString(7131), -1, false);
    } catch (const std::exception &error) {
        const ErrorRecord record = recordOf(error);
        m_context.log().PrintErr(record);
        m_connection.ReportModemError(record, GetResString(7134), true, false, false);
    }
}

void SimOperations::cmdCallForward_Click()
{
    Dialogs *dialogs = m_context.dialogs();
    if (!dialogs)
        return;
    const QString title = GetResString(7424);
    try {
        QString current;
        {
            MPointer busy;
            current = forwardingOrZero(m_modem.CallForwarding(2, 1, 0, QString()));
        }
        // The busy pointer is off while the user answers.
        const bool disabled = current == QLatin1String("0");
        const QString prompt = disabled ? GetResString(7425) : GetResString(7426, current);
        const QString answer =
            dialogs->inputBox(prompt, title, disabled ? QString() : current).value_or(QString());
        // With forwarding off, current is "0" and the box opens empty, so both an empty answer and
        // a typed "0" leave the network untouched.
        if (answer == current || answer.isEmpty())
            return;

        MPointer busy;
        QString result;
        if (answer == QLatin1String("0")) {
            result = m_modem.CallForwarding(4, 1, 0, QString());
        } else {
            // A refused number jumps to the catch before any change is sent to the modem.
            if (!IsPhoneNumber(answer))
                raiseError(5, sourceName(), GetResString(7227));
            result = m_modem.CallForwarding(3, 1, 0, answer);
        }
        ReportCallForwarding(forwardingOrZero(result), answer, false);
    } catch (const std::exception &error) {
        const ErrorRecord record = recordOf(error);
        m_context.log().PrintErr(record);
        m_connection.ReportModemError(record, GetResString(7427), true, false, false);
    }
}

// For example, requested "3331234567" with result "+393331234567" counts as taken, and 7123 then
// describes the longer number, the one in force.
void SimOperations::ReportCallForwarding(const QString &result, const QString &requested, bool quiet)
{
    // The network may store a national number with its country code in front:
    // a result that contains the requested number is what was asked for.
    if (result != requested && !result.contains(requested)) {
        const QString text = GetResString(7125);
        m_report.ReportAppend(text, -1, false);
        if (!quiet)
            m_report.ShowMsgBox(text, Dialogs::Exclamation, GetResString(7424));
    }
    // Accepts both forms of no forwarding, so a caller may also pass the component's ""
    // unconverted.
    if (result != QLatin1String("0") && !result.isEmpty())
        m_report.ReportAppend(GetResString(7123, m_context.phonebook().DescribeRecipient(result)), -1, false);
    else
        m_report.ReportAppend(GetResString(7124), -1, false);
}
