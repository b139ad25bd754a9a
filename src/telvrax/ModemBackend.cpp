/*
 * Submit sends synchronously and puts a KestalError into the outcome; SubmitDone fires before the
 * caller has the ticket.
 */
#include "ModemBackend.h"

#include "foundation/KestalError.h"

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
