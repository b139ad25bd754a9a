#include "CommandLineBatch.h"

#include "messaging/ListSendPage.h"
#include "records/AppContext.h"
#include "telvrax/Modem.h"
#include "windows/ReportList.h"

#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/LockedResource.h"
#include "foundation/Locker.h"
#include "foundation/MPointer.h"

#include <QComboBox>
#include <QPushButton>

namespace {

constexpr qint32 CommandLineBatchState = 3;
constexpr int ModemReady = 2;
constexpr int CountdownSeconds = 10;

} // namespace

CommandLineBatch::CommandLineBatch(AppContext &context, Modem &modem, LockedResource &modemExclusive,
                                   ListSendPage &page, ListSender &sender, ReportList &report, Host host,
                                   QObject *parent)
    : QObject(parent), m_context(context), m_modem(modem), m_modemExclusive(modemExclusive), m_page(page),
      m_sender(sender), m_report(report), m_host(std::move(host))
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
        m_host.SetExitCode(m_exitCode);
        countDown();
    }
    m_host.CloseMainWindow();
}

void CommandLineBatch::sendTheList()
{
    try {
        const QString file = m_context.CommandLineFile();
        m_host.SelectListPage();
        m_page.cmbDestList->setEditText(file);
        m_context.settings().ListFilename = file;
        m_host.SetSendState(CommandLineBatchState);
        // A modem that did not start sends nothing.
        if (m_modem.State() == ModemReady) {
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
    m_host.SetSendState(0);
    for (int n = CountdownSeconds; n >= 1; --n) {
        m_report.ReportAppend(GetResString(7006, n), -1, true);
        DoEvents();
        Sleep(m_countdownStepMs);
    }
    m_report.ReportAppend(GetResString(7005), -1, false);
}
