/*
 * Sends AT commands over a serial port and matches the incoming bytes to the call waiting for
 * them. A call goes through run, which points m_current at an Exchange on its own stack, writes
 * the command and waits in waitUntil. Meanwhile onReadyRead cuts m_buffer into lines and
 * processLine either fills that Exchange or hands the line to queueUrc; progressed then wakes the
 * waiting call to look again. Since each wait processes events, m_port and m_lost can change
 * during it and are checked again afterwards. A successful open has to come before the first
 * command; close and lose both clear m_port, which ends the waiting commands with an error.
 */
#include "AtConversation.h"

#include "ModemArguments.h"
#include "ModemProfile.h"
#include "TelvraxErrors.h"
#include "TelvraxLog.h"

#include "foundation/KestalError.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <cerrno>
#include <unistd.h>

namespace {

// Longest line kept while waiting for its end; more is garbage.
constexpr int kMaxLine = 64 * 1024;
// How long the command after a time-out waits for the late answer.
constexpr int kLateAnswerWaitMs = 3000;

// Strips control characters but keeps tabs, then trims blanks at both ends, so a NUL before "OK"
// still gives "OK". The cast to uchar keeps bytes from 0x80 up, which would compare as negative
// where char is signed.
QByteArray tidy(const QByteArray &line)
{
    QByteArray out;
    out.reserve(line.size());
    for (char c : line) {
        if (uchar(c) >= 0x20 || c == '\t')
            out += c;
    }
    return out.trimmed();
}

// Wording for error texts only; the error number comes from errorCodeOf in raiseFinal. A plain
// Error may carry no text and then reads "ERROR".
QString finalText(const AtResponse::FinalResult &final)
{
    using F = AtResponse::FinalResult;
    switch (final.kind) {
    case F::CmsError:
        return QStringLiteral("+CMS ERROR: ") + QString::fromLatin1(final.text);
    case F::CmeError:
        return QStringLiteral("+CME ERROR: ") + QString::fromLatin1(final.text);
    case F::Error:
        return final.text.isEmpty() ? QStringLiteral("ERROR") : QString::fromLatin1(final.text);
    default:
        return QStringLiteral("unexpected result");
    }
}

} // namespace

AtConversation::AtConversation(QObject *parent) : QObject(parent)
{}

AtConversation::~AtConversation()
{
    close();
}

// After a loss m_port is already null while the old port object still waits for its queued close,
// so this turns false at once.
bool AtConversation::isOpen() const
{
    return m_port && m_port->isOpen() && !m_lost;
}

// Raises on failure, and m_port is set only once the port is really open, so a failed open leaves
// the conversation closed. Text mode and the command delay start afresh here; a caller that
// changed them has to set them again after each open.
void AtConversation::open(const QString &devicePath, const QString &portName, const ModemProfile &profile)
{
    // Comes before the resets below, because close logs the old port's name.
    close();
    m_devicePath = devicePath;
    m_portName = portName;
    m_lost = false;
    m_lostReason.clear();
    m_buffer.clear();
    m_awaitingLateAnswer = false;
    m_textMode = false;
    m_commandDelayMs = profile.commandDelayMs;
    const QString where = QStringLiteral("%1 (%2)").arg(portName, devicePath);
    if (!QFileInfo::exists(devicePath))
        TelvraxErrors::raise(TelvraxErrors::PortNotFound, where + QStringLiteral(": port missing"));

    auto *port = new QSerialPort(this);
    port->setPortName(devicePath);
    port->setBaudRate(profile.baudRate);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(profile.hardwareFlowControl ? QSerialPort::HardwareControl
                                                     : QSerialPort::NoFlowControl);
    // The signals are not connected yet, so a failure to open is reported here alone and does not
    // reach onError.
    if (!port->open(QIODevice::ReadWrite)) {
        // Both values are copied first because the port that holds them is deleted before the
        // error is raised.
        const QSerialPort::SerialPortError error = port->error();
        const QString text = port->errorString();
        delete port;
        // raise throws, so no case falls through into the next one.
        switch (error) {
        case QSerialPort::DeviceNotFoundError:
            TelvraxErrors::raise(TelvraxErrors::PortNotFound, where + QStringLiteral(": port missing"));
        case QSerialPort::PermissionError: {
            // Qt reports a lock held by another program as a permission
            // error too; the file's own access rights tell the two apart.
            const QByteArray path = QFile::encodeName(devicePath);
            // Only a refusal by the access rights themselves counts as denied; with rights in
            // order, the permission error must come from a lock, hence PortInUse.
            if (::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES)
                TelvraxErrors::raise(TelvraxErrors::PortAccessDenied,
                                     where +
                                         QStringLiteral(": permission denied. On Linux the user must be in "
                                                        "the group that owns the device, usually "
                                                        "\"dialout\" (sudo usermod -aG dialout $USER, then "
                                                        "log in again)"));
            TelvraxErrors::raise(TelvraxErrors::PortInUse,
                                 where + QStringLiteral(": held by another program (%1)").arg(text));
        }
        case QSerialPort::OpenError:
            TelvraxErrors::raise(TelvraxErrors::PortInUse, where + QStringLiteral(": already open"));
        default:
            TelvraxErrors::raise(TelvraxErrors::PortSetupFailed, where + QStringLiteral(": ") + text);
        }
    }
    m_port = port;
    connect(m_port, &QSerialPort::readyRead, this, &AtConversation::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, &AtConversation::onError);
    // Modems want DTR before they listen; a pseudo-terminal has no modem
    // lines, which is harmless (onError ignores that).
    m_port->setDataTerminalReady(true);
    // Under hardware flow control the driver moves RTS itself and QSerialPort refuses to set it by
    // hand.
    if (!profile.hardwareFlowControl)
        m_port->setRequestToSend(true);
    if (m_log)
        m_log->note(QStringLiteral("opened %1 at %2 baud").arg(where).arg(profile.baudRate));
    // The pause runs the event loop, so the port may be closed or lost before it returns; that is
    // why m_port is tested again below.
    if (profile.openDelayMs > 0)
        pause(profile.openDelayMs);
    // Whatever the modem said before we listened belongs to nobody.
    if (m_port)
        m_port->clear(QSerialPort::Input);
    // Clearing the port's input is not enough: the pause may have left half a line here, which
    // would be glued to the first answer.
    m_buffer.clear();
    m_urcAwaitingPdu.reset();
}

// Does nothing when no port is held, so it can be called twice or after a loss.
void AtConversation::close()
{
    if (!m_port)
        return;
    QSerialPort *port = m_port;
    // Cleared before the rest so that anything reacting to the close already finds the
    // conversation without a port.
    m_port = nullptr;
    port->disconnect(this);
    port->close();
    // Deleted later, not here, because close may be called from a handler running below one of the
    // port's own signals.
    port->deleteLater();
    if (m_log)
        m_log->note(QStringLiteral("closed %1").arg(m_portName));
    m_urcAwaitingPdu.reset();
    // Wakes calls still waiting for an answer; they find m_port null and raise NotConnected.
    emit progressed();
}

AtConversation::Reply AtConversation::exchange(const QByteArray &command, int timeoutMs,
                                               const QByteArray &responsePrefix)
{
    return run(command, nullptr, timeoutMs, responsePrefix);
}

QList<QByteArray> AtConversation::command(const QByteArray &command, int timeoutMs,
                                          const QByteArray &responsePrefix)
{
    const Reply reply = run(command, nullptr, timeoutMs, responsePrefix);
    if (!reply.final.isSuccess())
        raiseFinal(reply.final, command);
    return reply.lines;
}

// The body goes on as a pointer that is never null, so even an empty body waits for the prompt and
// is then ended with Ctrl-Z.
QList<QByteArray> AtConversation::commandWithBody(const QByteArray &command, const QByteArray &body,
                                                  int timeoutMs, const QByteArray &responsePrefix)
{
    const Reply reply = run(command, &body, timeoutMs, responsePrefix);
    if (!reply.final.isSuccess())
        raiseFinal(reply.final, command);
    return reply.lines;
}

// Builds a text such as "AT+CMGD=3: ERROR". A result without a number of its own gives 0 from
// errorCodeOf and is raised as UnexpectedAnswer.
void AtConversation::raiseFinal(const AtResponse::FinalResult &final, const QByteArray &command)
{
    int n = AtResponse::errorCodeOf(final);
    if (n == 0)
        n = TelvraxErrors::UnexpectedAnswer;
    TelvraxErrors::raise(n, QString::fromLatin1(command) + QStringLiteral(": ") + finalText(final));
}

// Ends early only when the connection is lost; running into the deadline is the normal end, so the
// result of waitUntil is ignored. Other progress wakes the loop, which then goes on waiting for
// the rest of the time.
void AtConversation::pause(int ms)
{
    waitUntil([this] { return m_lost; }, QDeadlineTimer(ms));
}

// The shared path of exchange, command and commandWithBody; a null body means no prompt is
// expected. It returns any final result, good or bad, and leaves judging it to the caller.
AtConversation::Reply AtConversation::run(const QByteArray &command, const QByteArray *body, int timeoutMs,
                                          const QByteArray &responsePrefix)
{
    // The last guard: a control character would end the command early and
    // make the rest a command of its own; in a body Ctrl-Z and ESC would end
    // or cancel it. Values are checked long before this (the Modem facade).
    if (!ModemArguments::IsCommandLine(command) ||
        (body && (body->contains('\x1A') || body->contains('\x1B'))))
        TelvraxErrors::raise(TelvraxErrors::CommandRefused,
                             QString::fromLatin1(TelvraxLog::escaped(command)));
    // One deadline covers the whole call, including the wait for the line. With 5000 ms, a
    // previous command that takes 2000 ms more leaves 3000 ms for the rest. Zero or a negative
    // time-out counts as 1 ms.
    const QDeadlineTimer deadline(std::max(1, timeoutMs));
    const QString what = QString::fromLatin1(command);
    const auto failIfGone = [&] {
        if (m_lost)
            TelvraxErrors::raise(TelvraxErrors::ConnectionLost, m_lostReason);
        if (!m_port)
            TelvraxErrors::raise(TelvraxErrors::NotConnected, what);
    };
    // Wait for a free line, then claim it with no event processed in
    // between. Nothing that only this call could do happens while the claim
    // is held (the PDU body is written by the read handler when the prompt
    // comes), so a call nested in a handler of our wait never deadlocks.
    bool delayed = m_commandDelayMs <= 0;
    // After each wait the loop starts over, because another call may have claimed the line while
    // events ran. It is left only after a pass in which the line was free and nothing more had to
    // be waited for.
    for (;;) {
        failIfGone();
        if (!waitUntil([this] { return !m_current || m_lost || !m_port; }, deadline))
            TelvraxErrors::raise(TelvraxErrors::NoAnswer,
                                 what + QStringLiteral(": the previous command is still running"));
        failIfGone();
        if (m_awaitingLateAnswer) {
            // The shorter time wins: with 1200 ms left the wait is 1200 ms, with 10000 ms left it
            // is 3000 ms.
            const QDeadlineTimer late(int(std::min<qint64>(kLateAnswerWaitMs, deadline.remainingTime())));
            waitUntil([this] { return !m_awaitingLateAnswer || m_lost || !m_port; }, late);
            // Cleared even if the answer never came, so a silent modem costs one such wait per
            // time-out and the loop can move on.
            m_awaitingLateAnswer = false;
            continue;
        }
        if (!delayed) {
            pause(m_commandDelayMs);
            // Set so that the delay is spent once per call, even if the line is taken again
            // meanwhile and the loop has to go round.
            delayed = true;
            continue;
        }
        break;
    }

    Exchange exchange;
    exchange.context = AtResponse::Context{responsePrefix, command};
    exchange.waitingPrompt = body != nullptr;
    if (body)
        exchange.body = *body;
    m_current = &exchange;
    // Runs on return and on every raise, before exchange is destroyed, so m_current never points
    // into a dead stack frame. The comparison matters because processLine frees the line early: by
    // now m_current may belong to another call and must be left alone.
    const auto release = qScopeGuard([this, &exchange] {
        if (m_current == &exchange)
            m_current = nullptr;
        // Tells calls queued for the line that it may be free.
        emit progressed();
    });
    exchange.sent = true;
    writeRaw(command + '\r', command);
    if (!waitUntil([&] { return exchange.final.has_value() || exchange.bodyFailed || m_lost || !m_port; },
                   deadline)) {
        // Without a prompt the body was never sent; ESC makes the modem give up waiting for it, so
        // that it does not take the next command as message text.
        if (body && !exchange.promptSeen) {
            writeRaw(QByteArray(1, '\x1B'), QByteArrayLiteral("<ESC>"));
            m_awaitingLateAnswer = true;
            TelvraxErrors::raise(TelvraxErrors::NoAnswer, what + QStringLiteral(": no \"> \" prompt"));
        }
        // The guard frees the line on the way out, so the late final result finds no current
        // command in processLine, which then drops it and clears this flag.
        m_awaitingLateAnswer = true;
        TelvraxErrors::raise(TelvraxErrors::NoAnswer,
                             what + QStringLiteral(": no answer within %1 ms").arg(std::max(1, timeoutMs)));
    }
    if (exchange.bodyFailed) {
        // Asked first, so that a body that failed because the device went away is reported as a
        // lost connection and not as an I/O error.
        failIfGone();
        TelvraxErrors::raise(TelvraxErrors::PortIoError, *exchange.bodyFailed);
    }
    // A final result that came in before the port went away is still returned. Without one, the
    // wait can only have ended through the loss or closing of the port, so this raises and the
    // result below is read only when there is one.
    if (!exchange.final)
        failIfGone();
    return Reply{exchange.lines, *exchange.final};
}

// Returns true once done() holds and false at the deadline. The condition is tested first, so one
// that is met just as time runs out still counts. Every state change that done() looks at must be
// followed by progressed, or it is noticed only at the deadline.
bool AtConversation::waitUntil(const std::function<bool()> &done, const QDeadlineTimer &deadline)
{
    // One loop per wake-up, woken by progress or the deadline: a call nested
    // in a handler run by this loop finishes first, then this one goes on.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        connect(this, &AtConversation::progressed, &loop, &QEventLoop::quit);
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // At least 1 ms, as the remaining time may have dropped to 0 since the check above.
        timer.start(int(std::max<qint64>(1, deadline.remainingTime())));
        loop.exec();
    }
    return true;
}

// Raises if the port is gone or does not take all bytes. forLog is the readable form of the same
// data, with <ESC> or <Ctrl-Z> for the control bytes, and is logged before the write is tried.
void AtConversation::writeRaw(const QByteArray &bytes, const QByteArray &forLog)
{
    if (m_log)
        m_log->sent(forLog);
    if (!m_port)
        TelvraxErrors::raise(TelvraxErrors::NotConnected, QString::fromLatin1(forLog));
    if (m_port->write(bytes) != bytes.size()) {
        // A failed write with the device file gone means the device was unplugged, so the whole
        // connection is given up; otherwise only this write fails and the port stays open.
        if (!QFileInfo::exists(m_devicePath)) {
            lose(QStringLiteral("%1 disappeared").arg(m_portName));
            TelvraxErrors::raise(TelvraxErrors::ConnectionLost, m_lostReason);
        }
        TelvraxErrors::raise(TelvraxErrors::PortIoError,
                             m_portName + QStringLiteral(": ") + m_port->errorString());
    }
    m_port->flush();
}

// Bytes come in arbitrary pieces, so an unfinished line stays in m_buffer until the next call. CR
// and LF each end a line: "\r\nOK\r\n" is cut into three empty pieces, which are skipped, and one
// "OK".
void AtConversation::onReadyRead()
{
    if (!m_port)
        return;
    m_buffer += m_port->readAll();
    for (;;) {
        qsizetype end = -1;
        for (qsizetype i = 0; i < m_buffer.size(); ++i) {
            if (m_buffer[i] == '\r' || m_buffer[i] == '\n') {
                end = i;
                break;
            }
        }
        if (end < 0)
            break;
        const QByteArray raw = m_buffer.left(end);
        // Removed before the line is handled, so the buffer holds just the unread rest while
        // processLine runs.
        m_buffer.remove(0, end + 1);
        const QByteArray line = tidy(raw);
        if (line.isEmpty())
            continue;
        if (m_log)
            m_log->received(raw);
        processLine(line);
    }
    // The prompt "> " comes without a line end.
    if (m_current && m_current->sent && m_current->waitingPrompt && !m_current->promptSeen &&
        tidy(m_buffer).startsWith('>')) {
        if (m_log)
            m_log->received(m_buffer);
        // Otherwise the prompt would stick to the front of the next line, as in "> +CMGS: 12".
        m_buffer.clear();
        promptSeen(m_current);
    }
    // Complete lines are gone by now, so only an unfinished one is measured: 65536 bytes are kept,
    // 65537 are dropped.
    if (m_buffer.size() > kMaxLine) {
        if (m_log)
            m_log->note(QStringLiteral("dropped %1 bytes without a line end").arg(m_buffer.size()));
        m_buffer.clear();
    }
}

// Sorts one tidied, non-empty line. A pending unsolicited code has first claim on it, then the
// running command, and what belongs to neither is logged and dropped.
void AtConversation::processLine(const QByteArray &line)
{
    using AtResponse::LineKind;
    if (m_urcAwaitingPdu) {
        AtResponse::Urc urc = *m_urcAwaitingPdu;
        // Cleared before the line is judged, so a code waits for one line only and cannot swallow
        // a later one.
        m_urcAwaitingPdu.reset();
        if (m_textMode) {
            urc.pdu = line; // the message text
            queueUrc(urc);
            return;
        }
        // Some modems put quotes, blanks or a comma around the hex.
        if (const std::optional<QByteArray> hex = AtResponse::pduHex(line)) {
            urc.pdu = *hex;
            queueUrc(urc);
            return;
        }
        // The line may be the running command's final result, so it must not be lost; it goes
        // through the normal sorting with the code already queued ahead of it.
        queueUrc(urc); // without its PDU; the line itself is looked at below
    }
    // Null unless a command is on its way and still unanswered; the line is then classified with
    // an empty context, so no echo or response prefix of an old command applies.
    Exchange *const current = m_current && m_current->sent && !m_current->final ? m_current : nullptr;
    const LineKind kind = AtResponse::classifyLine(line, current ? current->context : AtResponse::Context{});
    switch (kind) {
    case LineKind::Empty:
    case LineKind::Echo:
        return;
    case LineKind::Prompt:
        if (current && current->waitingPrompt && !current->promptSeen)
            promptSeen(current);
        return;
    case LineKind::Final: {
        // Read without a test, which relies on classifyLine answering Final only for lines that
        // parseFinal can read.
        const auto final = AtResponse::parseFinal(line);
        // We never dial, so NO CARRIER is always the end of an incoming call.
        if (final->kind == AtResponse::FinalResult::NoCarrier) {
            queueUrc(AtResponse::Urc{AtResponse::UrcKind::Other, line, {}});
            return;
        }
        if (current) {
            // Stored before the line is freed, since the waiting call reads it from its own
            // Exchange and no longer through m_current.
            current->final = final;
            m_current = nullptr; // free for the next command at once
        } else if (final->kind == AtResponse::FinalResult::CmsError && final->code == 322) {
            // Some modems say "memory full" on their own when a message
            // could not be stored.
            queueUrc(AtResponse::Urc{AtResponse::UrcKind::Other, line, {}});
        } else {
            if (m_log)
                m_log->note(m_awaitingLateAnswer ? QStringLiteral("late answer ignored")
                                                 : QStringLiteral("stray result ignored"));
            // This was the answer being waited for, so the next command need not sit out the rest
            // of its wait in run.
            m_awaitingLateAnswer = false;
        }
        emit progressed();
        return;
    }
    case LineKind::Unsolicited: {
        const AtResponse::Urc urc{AtResponse::urcKind(line), line, {}};
        // A code that is followed by a PDU is held until the next line, so that listeners get both
        // in one Urc. The exception for text mode is needed because there the line after +CDS is
        // an ordinary one and would be swallowed.
        if (AtResponse::urcTakesPduLine(urc.kind) && !(m_textMode && urc.kind == AtResponse::UrcKind::Cds))
            m_urcAwaitingPdu = urc;
        else
            queueUrc(urc);
        return;
    }
    case LineKind::Information:
        if (current)
            current->lines << line;
        else if (m_log)
            m_log->note(QStringLiteral("stray line ignored"));
        return;
    }
}

// Sends the body from the read handler, without the waiting call having to wake first. promptSeen
// is set before the write, so a repeated prompt does not send the body twice.
void AtConversation::promptSeen(Exchange *exchange)
{
    exchange->promptSeen = true;
    try {
        writeRaw(exchange->body + '\x1A', exchange->body + "<Ctrl-Z>");
    } catch (const KestalError &error) {
        // Runs in the port's read notification: the waiting call raises it.
        exchange->bodyFailed = error.description();
        // No final result will free the line after a failed write, so it is freed here; the
        // waiting call finds bodyFailed set.
        if (m_current == exchange)
            m_current = nullptr;
    }
    emit progressed();
}

// One delivery is queued for however many codes come in before it runs: three codes in one read
// give one deliverUrcs call that emits three signals, in order of arrival.
void AtConversation::queueUrc(const AtResponse::Urc &urc)
{
    m_urcs << urc;
    if (m_urcDeliveryQueued)
        return;
    m_urcDeliveryQueued = true;
    QMetaObject::invokeMethod(this, &AtConversation::deliverUrcs, Qt::QueuedConnection);
}

void AtConversation::deliverUrcs()
{
    // Flag and list are both reset before the first signal, because a handler may run a command
    // and its event loop may bring in new codes. Those go into a fresh list with a delivery of
    // their own, and the list being walked stays unchanged.
    m_urcDeliveryQueued = false;
    const QList<AtResponse::Urc> urcs = std::exchange(m_urcs, {});
    for (const AtResponse::Urc &urc : urcs)
        emit unsolicited(urc);
}

// Separates the end of the connection from passing trouble: a resource error, or another error
// with the device file gone, goes to lose; the rest is logged and cleared and the port stays in
// use.
void AtConversation::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::UnsupportedOperationError: // modem lines on a pseudo-terminal
    case QSerialPort::TimeoutError:
        return;
    case QSerialPort::ResourceError:
        lose(QStringLiteral("%1 disappeared (%2)")
                 .arg(m_portName, m_port ? m_port->errorString() : QString()));
        return;
    default:
        if (!QFileInfo::exists(m_devicePath)) {
            lose(QStringLiteral("%1 disappeared").arg(m_portName));
            return;
        }
        if (m_log && m_port)
            m_log->note(QStringLiteral("port error %1: %2").arg(int(error)).arg(m_port->errorString()));
        if (m_port)
            m_port->clearError();
    }
}

// The first reason stands: later reports of the same loss return at once, so connectionLost is not
// emitted again until open has reset m_lost.
void AtConversation::lose(const QString &reason)
{
    if (m_lost)
        return;
    m_lost = true;
    m_lostReason = reason;
    if (m_log)
        m_log->note(QStringLiteral("connection lost: ") + reason);
    // Not closed here: this may run inside the port's own notification.
    if (m_port) {
        QSerialPort *port = m_port;
        m_port = nullptr;
        port->disconnect(this);
        // The port is the context of the queued call and the lambda holds only the port, so the
        // call is dropped if the port is destroyed first, for example along with this object, its
        // parent.
        QMetaObject::invokeMethod(
            port,
            [port] {
                port->close();
                port->deleteLater();
            },
            Qt::QueuedConnection);
    }
    m_urcAwaitingPdu.reset();
    // Comes after m_lost, the reason and m_port are set, so waiting calls and handlers see the
    // finished state.
    emit progressed();
    emit connectionLost(reason);
}
