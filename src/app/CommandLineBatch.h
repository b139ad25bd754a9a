#pragma once

#include "messaging/ListSender.h"

#include <QObject>
#include <QString>

class AppContext;
class ListSendPage;
class LockedResource;
class Modem;
class ReportSink;
class SessionServices;

// The unattended run of a program started with a list file: once the first
// activation has connected the modem, the file is sent as a list (at most
// three passes, every question answered in the report), then, on a screen, a
// report line counts down from 10, and the main window closes as File, Exit does. The
// process's exit code says how it went (ExitCode). Nothing here waits for a
// person.
class CommandLineBatch : public QObject
{
    Q_OBJECT
public:
    enum ExitCode {
        ExitAllSent = 0,    // every message of the list was sent (or it named none)
        ExitSomeFailed = 1, // some messages were not sent
        ExitNotSent = 2,    // the list could not be loaded or the modem could not start
    };

    CommandLineBatch(AppContext &context, Modem &modem, LockedResource &modemExclusive, ListSendPage &page,
                     ListSender &sender, ReportSink &report, SessionServices &session,
                     QObject *parent = nullptr);

    // The whole run: batch, countdown, close. Called by the first activation
    // when a command-line file is given.
    void RunCommandLineBatch();
    int exitCode() const { return m_exitCode; }

    static int ExitCodeFor(ListSender::Outcome outcome);

    // One countdown step (1000 ms); tests shorten it.
    void setCountdownStepMs(int ms) { m_countdownStepMs = ms; }
    // Whether the run counts down before it closes: with a screen, where
    // someone may watch it; without one (offscreen, minimal) it closes after
    // one step's pause, with no countdown line.
    void setCountsDown(bool countsDown) { m_countsDown = countsDown; }

signals:
    // The process's exit code, known before the countdown: the operating
    // system may end the program during it.
    void exitCodeKnown(int exitCode);
    // The end of the run: the main window closes as File, Exit does (which
    // ends the process).
    void closeRequested();

private:
    void sendTheList();
    void countDown();

    AppContext &m_context;
    Modem &m_modem;
    LockedResource &m_modemExclusive;
    ListSendPage &m_page;
    ListSender &m_sender;
    ReportSink &m_report;
    SessionServices &m_session;
    int m_exitCode = ExitNotSent;
    int m_countdownStepMs = 1000;
    bool m_countsDown = true;
};
