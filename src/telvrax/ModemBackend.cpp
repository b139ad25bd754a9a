#include "ModemBackend.h"

#include "TelvraxErrors.h"

#include "foundation/KestalError.h"

#include <QRandomGenerator>

ModemBackend::ModemBackend(QObject *parent) : QObject(parent)
{
    m_concatReference = quint8(QRandomGenerator::global()->bounded(256));
}

qint16 ModemBackend::SendText(const QString &destination, const QString &text, bool statusReport)
{
    OutgoingSms message;
    message.Destination.Number = destination;
    message.Text = text;
    message.RequestReport = statusReport;
    message.AllowLong = true;
    message.MessageClass = -1;
    return SendMessage(message);
}

quint64 ModemBackend::Submit(const OutgoingSms &message)
{
    SubmitOutcome outcome;
    outcome.Ticket = nextTicket();
    try {
        outcome.Reference = SendMessage(message);
    } catch (const KestalError &error) {
        outcome.Error = error.record();
    }
    emit SubmitDone(outcome);
    return outcome.Ticket;
}

void ModemBackend::setState(ModemState state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit NewStatus(int(state));
    stateChanged();
}

void ModemBackend::requireReady(const char *operation) const
{
    if (!isReady() || !linkUp())
        TelvraxErrors::raise(TelvraxErrors::NotConnected,
                             operation ? QString::fromLatin1(operation) : QString());
}

qint16 ModemBackend::takeReference()
{
    const qint16 reference = qint16(m_nextReference);
    m_nextReference = (m_nextReference + 1) & 0xFF;
    return reference;
}
