#pragma once

#include "messaging/ListSendPage.h"
#include "messaging/ListSender.h"
#include "messaging/SmsSender.h"
#include "records/AppContext.h"
#include "telvrax/Modem.h"
#include "windows/ReportList.h"

#include "foundation/Counter.h"
#include "foundation/ErrClone.h"
#include "foundation/LockedResource.h"
#include "testsupport/ContextFixture.h"
#include "testsupport/FakeSession.h"
#include "testsupport/ScriptedDialogs.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// A list send over the simulator with its delays at zero and the real send
// core, the page and the report, without the main window. The session fake
// records what the window would do and can step into a send (to click the
// stop button, or to drop the modem). Unattended, the command-line file is
// listPath(); it is not written until writeList is called.
struct ListSendFixture : ContextFixture
{
    explicit ListSendFixture(bool unattended = false, bool modemOpen = true);

    Modem modem;
    LockedResource lock;
    ErrClone lastError;
    Counter failedRefs;
    std::unique_ptr<ReportList> report;
    ListSendPage page;
    std::unique_ptr<SmsSender> sender;
    // The session given to list, for others that act for the same window.
    FakeSession session;
    std::unique_ptr<ListSender> list;

    SendState &sendState = session.sendState;
    QList<SendState> &sendStates = session.sendStates; // every state set, in order
    QStringList sentTo;                                // the destination of every send, as sent
    QStringList stopCaption;                           // the button's caption during every send
    QList<bool> &restarts = session.restarts;          // quiet flag of every restart
    bool restartSucceeds = true;
    // Run before and after the send with this index (0 = the first of the batch).
    std::function<void(int index)> beforeSend;
    std::function<void(int index)> afterSend;

    void openModem();
    QString listPath() const;
    // Writes the file (UTF-8) in the fixture's folder and returns its path.
    QString writeList(const QString &text, const QString &name = QStringLiteral("list.csv"));
    // The report lines without their time stamps.
    QStringList lines() const;
    QStringList boxPrompts() const;
};
