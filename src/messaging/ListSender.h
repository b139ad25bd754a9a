#pragma once

#include "records/SMSStruct.h"

#include "foundation/ErrorRecord.h"

#include <QList>
#include <QObject>
#include <QString>

class AppContext;
class ErrClone;
class ListSendPage;
class LockedResource;
class MessageList;
class ReportSink;
class SessionServices;

// The list send behind the "Multi SMS" page: one message to every line of a
// phonebook or message-list file through the send core, counting successes
// and failures, interrupted from the same button that started it, with
// retry passes that resend only the failed messages. The same batch runs
// unattended (send state 3): no text from the page, no message boxes of its
// own, at most three passes, a quiet modem restart after a modem failure.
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
    // error in lastError.
    ListSender(AppContext &context, ListSendPage &page, LockedResource &modemExclusive, ReportSink &report,
               SessionServices &session, ErrClone &lastError, QObject *parent = nullptr);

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

signals:
    // A pass starts with total messages to send.
    void passStarted(int pass, int total);
    // After every message of a pass.
    void messageDone(int ok, int failed, int total);
    // The batch has ended, whatever the outcome.
    void batchEnded();

private:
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

    AppContext &m_context;
    ListSendPage &m_page;
    LockedResource &m_modemExclusive;
    ReportSink &m_report;
    SessionServices &m_session;
    ErrClone &m_lastError;

    bool m_running = false;
    bool m_interrupt = false;
    Outcome m_outcome = Outcome::None;
    int m_total = 0;
    int m_ok = 0;
    int m_failed = 0;
    int m_pass = 0;
    int m_pauseMs = 50;
};
