#include "CommandLineBatch.h"

#include "messaging/ListSendPage.h"
#include "records/AppContext.h"
#include "records/SessionServices.h"
#include "telvrax/Modem.h"
#include "windows/KestalGUI.h"

#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/LockedResource.h"
#include "foundation/Locker.h"
#include "foundation/MPointer.h"
#include "foundation/ReportSink.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>

namespace {

constexpr int CountdownSeconds = 10;

} // namespace

CommandLineBatch::CommandLineBatch(AppContext &context, Modem &modem, LockedResource &modemExclusive,
                                   ListSendPage &page, ListSender &sender, ReportSink &report,
                                   SessionServices &session, QObject *parent)
    : QObject(parent), m_context(context), m_modem(modem), m_modemExclusive(modemExclusive), m_page(page),
      m_sender(sender), m_report(report), m_session(session),
      m_countsDown(!IsScreenlessPlatform(QGuiApplication::platformName()))
{}

int CommandLineBatch::ExitCodeFor(ListSender::Outcome outcome)
{
    switch (outcome) {
    case ListSender::Outcome::AllSent:
    case ListSender::Outcome::Empty:
        return ExitAllSent;
    case ListSender::Outcome::SomeFailed:
    case ListSender::Outcome::Interrupted:
    case ListSender::Outcome::Aborted:
    case ListSender::Outcome::Unrecorded:
        return ExitSomeFailed;
    case ListSender::Outcome::None:
    case ListSender::Outcome::NotLoaded:
    case ListSender::Outcome::Cancelled:
        break;
    }
    return ExitNotSent;
}

void CommandLineBatch::RunCommandLineBatch()
{
    m_exitCode = ExitNotSent;
    {
        // A lock held by someone else skips the batch, but never the exit:
        // an unattended program must end by itself.
        Locker locker;
        if (locker.TryTake(m_modemExclusive, m_page.cmdSendList)) {
            MPointer pointer;
            sendTheList();
        }
        // Known before the countdown: the operating system may end the
        // program during it, and the exit must still say how the list went.
        emit exitCodeKnown(m_exitCode);
        countDown();
    }
    emit closeRequested();
}

void CommandLineBatch::sendTheList()
{
    try {
        const QString file = m_context.CommandLineFile();
        m_session.SelectPage(MainPage::ListSend);
        m_page.cmbDestList->setEditText(file);
        m_context.settings().ListFilename = file;
        m_session.SetSendState(SendState::CommandLineBatch);
        // A modem that did not start sends nothing.
        if (m_modem.State() == ModemState::Ready) {
            m_sender.BatchSend(file);
            m_exitCode = ExitCodeFor(m_sender.outcome());
        }
    } catch (const KestalError &error) {
        m_context.log().PrintErr(error.record());
        m_report.ReportError(GetResString(7231), error.record(), false, true);
        m_exitCode = ExitSomeFailed;
    }
}

void CommandLineBatch::countDown()
{
    // Reset first, so that the close below asks nothing.
    m_session.SetSendState(SendState::Idle);
    // Without a screen nobody sees the countdown, nor can stop the program
    // during it: no countdown, only one step's pause, which lets in what is
    // already on its way (delivery receipts, replies) to be handled and
    // journalled before the modem closes.
    if (!m_countsDown) {
        DoEvents();
        Sleep(m_countdownStepMs);
    }
    for (int n = m_countsDown ? CountdownSeconds : 0; n >= 1; --n) {
        m_report.ReportAppend(GetResString(n == 1 ? 7820 : 7006, n), -1, true);
        DoEvents();
        Sleep(m_countdownStepMs);
    }
    m_report.ReportAppend(GetResString(7005), -1, false);
}
