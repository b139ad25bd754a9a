#pragma once

#include "records/SMSStruct.h"

#include "foundation/ErrClone.h"
#include "foundation/ErrorRecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class AppContext;
class ListSendPage;
class LockedResource;
class MessageList;
class Modem;
class ReportSink;
class SessionServices;
class SmsSender;
struct SubmitOutcome;

// The list send behind the "Multi SMS" page: one message to every line of a
// phonebook or message-list file through the send core, counting successes
// and failures, interrupted from the same button that started it, with
// retry passes that resend only the failed messages. The same batch runs
// unattended (send state 3): no text from the page, no message boxes of its
// own, at most three passes, a quiet modem restart after a modem failure.
//
// A modem sends one message at a time: each goes through the session's send
// core, then the batch lets events run and pauses. A component that keeps
// several messages on their way (an SMS gateway, SubmitWindow() > 1) gets up
// to that many at once through Modem::Submit, paced by the gateway's own
// MaxPerSecond instead of the pause; each message's result line, journal
// line and count come as its outcome arrives, through the same two halves of
// the send core. Whatever stops such a pass (the stop button, a modem
// failure, a journal that cannot be written) first waits for the messages
// already on their way, so each is recorded once, as what it became.
class ListSender : public QObject
{
    Q_OBJECT
public:
    // How the last BatchSend ended.
    enum class Outcome {
        None,        // no batch yet
        NotLoaded,   // the list could not be loaded: nothing sent
        Cancelled,   // the user declined to start: nothing sent
        Empty,       // the list holds no recipient
        AllSent,     // every message of the list went out
        SomeFailed,  // the last pass ended with failures
        Interrupted, // stopped on request before the end
        Aborted,     // an unexpected error stopped the batch
        Unrecorded,  // a message could not be recorded (its journal failed): the rest were not sent
    };

    // Every message goes through the session's send core, which leaves its
    // error in lastError: session.SendSms one at a time, or sender's two
    // halves around modem.Submit when several go at once.
    ListSender(AppContext &context, ListSendPage &page, LockedResource &modemExclusive, ReportSink &report,
               SessionServices &session, ErrClone &lastError, Modem &modem, SmsSender &sender,
               QObject *parent = nullptr);

    // Handlers of the page's controls (connected by the constructor).
    void cmdSendList_Click();
    void cmdSelListFilename_Click();
    void cmbDestList_Change();
    // Leaving the box: a non-empty text must name an existing file; false
    // keeps the focus there. Unattended runs skip the check.
    bool cmbDestList_Validate();

    bool ValidateListSend();
    // False when the list could not be loaded or the user cancelled at the
    // confirmation; true otherwise (also after an interruption or an error
    // while sending).
    bool BatchSend(const QString &file);

    bool isRunning() const { return m_running; }
    bool interruptRequested() const { return m_interrupt; }
    Outcome outcome() const { return m_outcome; }
    // Counts of the current (or last) pass.
    int totalCount() const { return m_total; }
    int okCount() const { return m_ok; }
    int failedCount() const { return m_failed; }
    // The pass now running or last run, 0 for the first.
    int passNumber() const { return m_pass; }

    // The pause after each message (50 ms); tests and benchmarks shorten it.
    void setPauseMs(int ms) { m_pauseMs = ms; }

    // The program is closing during a pass with messages on their way:
    // their outcomes are awaited a moment (what arrives is recorded as
    // usual), those still without one are recorded as not sent, and nothing
    // more is handed over. Nothing to do otherwise.
    void settleOutstanding();

signals:
    // A pass starts with total messages to send.
    void passStarted(int pass, int total);
    // After every message of a pass.
    void messageDone(int ok, int failed, int total);
    // The batch has ended, whatever the outcome.
    void batchEnded();

private:
    // A message whose outcome is recorded and not counted yet.
    struct Finished
    {
        qint32 errorNumber = 0;
        std::optional<ErrorRecord> unrecorded; // the send core could not record it
        ErrClone lastError;                    // as the send core left it for this message
    };

    bool commandLineMode() const;
    QString countsText() const;
    // Unattended: a quiet restart, and a stop when the modem does not come
    // back; otherwise the question whether to stop.
    void handleModemFailure();
    // The send core could not record a message (cache, journal or report
    // failed after the send): one report line with the reason and the counts.
    void stopUnrecorded(const ErrorRecord &error);
    void finish();
    void runPasses(MessageList &list, int maximumPass);
    // One pass, one message at a time; false when the batch stopped in it.
    bool sendOneByOne(MessageList &list);
    // One pass with up to window messages on their way; false likewise.
    bool sendWindowed(MessageList &list, int window);
    void handOver(const SMSStructPtr &record);
    void onSubmitDone(const SubmitOutcome &outcome);
    // The second half of a send: records the result and queues it for counting.
    void complete(const SMSStructPtr &record, qint16 reference, const std::optional<ErrorRecord> &error);
    void count(const Finished &done, std::optional<ErrorRecord> &unrecorded);
    void waitForOutcomes();

    AppContext &m_context;
    ListSendPage &m_page;
    LockedResource &m_modemExclusive;
    ReportSink &m_report;
    SessionServices &m_session;
    ErrClone &m_lastError;
    Modem &m_modem;
    SmsSender &m_sender;

    bool m_running = false;
    bool m_interrupt = false;
    Outcome m_outcome = Outcome::None;
    int m_total = 0;
    int m_ok = 0;
    int m_failed = 0;
    int m_pass = 0;
    int m_pauseMs = 50;

    bool m_closing = false;                    // settleOutstanding ran: the pass only ends
    QHash<quint64, SMSStructPtr> m_onTheirWay; // by the modem's ticket
    QList<Finished> m_finished;                // in the order the outcomes came
};
