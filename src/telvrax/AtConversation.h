#pragma once

#include "AtResponse.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <functional>
#include <optional>

class KestalError;

class QDeadlineTimer;
class TelvraxLog;
struct ModemProfile;

// The AT conversation with one modem: one command at a time, its answer
// collected up to the final result code, unsolicited result codes picked
// out wherever they arrive (also between the lines of an answer) and handed
// on through `unsolicited`, always from a queued call so a handler never
// runs inside the port's read notification.
//
// Calls block in a local event loop. A call made while another command is in
// flight (from a handler run by that loop) waits until the conversation is
// free. Failures raise KestalError with TelvraxErrors numbers.
class AtConversation : public QObject
{
    Q_OBJECT
public:
    explicit AtConversation(QObject *parent = nullptr);
    ~AtConversation() override;

    struct Reply
    {
        QList<QByteArray> lines; // information lines, echo and unsolicited codes removed
        AtResponse::FinalResult final;
    };

    // portName is what error texts call the port ("COM5").
    void open(const QString &devicePath, const QString &portName, const ModemProfile &profile);
    void close();
    bool isOpen() const;
    bool isBusy() const { return m_current != nullptr; }
    void setLog(TelvraxLog *log) { m_log = log; }
    void setCommandDelay(int ms) { m_commandDelayMs = ms; }
    // Text mode (AT+CMGF=1): +CMT is followed by its text, whatever it
    // looks like, and +CDS by nothing.
    void setTextMode(bool on) { m_textMode = on; }

    // Sends command + CR and returns its answer whatever the final result;
    // raises only when no final result comes in time or the port is lost.
    // responsePrefix ("+CPMS") marks lines that belong to the answer even
    // when they look like unsolicited codes.
    Reply exchange(const QByteArray &command, int timeoutMs, const QByteArray &responsePrefix = {});
    // As exchange, but a final result other than OK raises its mapped error.
    QList<QByteArray> command(const QByteArray &command, int timeoutMs,
                              const QByteArray &responsePrefix = {});
    // command, the "> " prompt, then body and Ctrl-Z (AT+CMGS).
    QList<QByteArray> commandWithBody(const QByteArray &command, const QByteArray &body, int timeoutMs,
                                      const QByteArray &responsePrefix = {});

    // Waits ms in the event loop (the port keeps being read).
    void pause(int ms);
    // The next command does not wait for the answer of one that timed out
    // (probing a modem that was not listening yet).
    void forgetLateAnswer() { m_awaitingLateAnswer = false; }

    // Raises the error a failed final result stands for.
    [[noreturn]] static void raiseFinal(const AtResponse::FinalResult &final, const QByteArray &command);

Q_SIGNALS:
    void unsolicited(const AtResponse::Urc &urc);
    // The device went away (unplugged, closed, I/O failure); the port is closed.
    void connectionLost(const QString &reason);
    void progressed(); // internal: something a waiting call may look at changed

private:
    Reply run(const QByteArray &command, const QByteArray *body, int timeoutMs,
              const QByteArray &responsePrefix);
    bool waitUntil(const std::function<bool()> &done, const QDeadlineTimer &deadline);
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void processLine(const QByteArray &line);
    void queueUrc(const AtResponse::Urc &urc);
    void deliverUrcs();
    void lose(const QString &reason);
    void writeRaw(const QByteArray &bytes, const QByteArray &forLog);

    QSerialPort *m_port = nullptr;
    TelvraxLog *m_log = nullptr;
    QString m_devicePath;
    QString m_portName;
    int m_commandDelayMs = 0;
    bool m_textMode = false;
    QByteArray m_buffer;

    // One command and its answer. Each call keeps its own on its stack, so a
    // call nested in a handler can run as soon as the outer command's final
    // result is in, before the outer call has picked its answer up.
    struct Exchange
    {
        AtResponse::Context context;
        bool sent = false;
        bool waitingPrompt = false;
        bool promptSeen = false;
        QByteArray body;                   // written as soon as the prompt is seen
        std::optional<QString> bodyFailed; // why writing it failed
        QList<QByteArray> lines;
        std::optional<AtResponse::FinalResult> final;
    };
    Exchange *m_current = nullptr; // the command the line belongs to; null: free
    void promptSeen(Exchange *exchange);

    std::optional<AtResponse::Urc> m_urcAwaitingPdu;
    QList<AtResponse::Urc> m_urcs;
    bool m_urcDeliveryQueued = false;

    // A command timed out: its answer may still come and must not be taken
    // for the next command's.
    bool m_awaitingLateAnswer = false;

    bool m_lost = false;
    QString m_lostReason;
};
