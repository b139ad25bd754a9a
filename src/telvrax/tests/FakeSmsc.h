#pragma once

#include "telvrax/SmppConfig.h"
#include "telvrax/SmppPdu.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <memory>

// A scripted SMS gateway (SMSC) speaking SMPP 3.4 on a loopback TCP port, for
// tests and the benchmark. start() listens on 127.0.0.1, port 0 (the system
// picks one), and runs the gateway in a thread of its own, so a client that
// blocks in the test's thread, or another process, still gets its answers.
//
// By default it takes a bind whose system id and password match setLogin
// (as transceiver, transmitter or receiver), answers every submit_sm with a
// fresh message id, sends a delivery receipt (stat:DELIVRD) to the bound
// receiver when one was asked for, answers enquire_link and unbind. Scripted
// failures: refused binds, a refused transceiver, throttling, refused
// destinations, slow or no answers, dropped connections, unbind.
// Everything here is thread-safe and may be called while a client talks.
class FakeSmsc
{
public:
    enum class TransceiverRefusal { None, BindFail, GenericNack, HangUp };
    enum class ReceiptStyle { None, Text, Tlv, TextAndTlv };
    enum class IdForm { Decimal, Hex };

    FakeSmsc();
    ~FakeSmsc();
    FakeSmsc(const FakeSmsc &) = delete;
    FakeSmsc &operator=(const FakeSmsc &) = delete;

    bool start();
    // TLS on the port from the first octet (SMPP over TLS, no STARTTLS).
    bool startTls(const QSslCertificate &certificate, const QSslKey &key);
    QString errorString() const;
    quint16 port() const;
    // Settings for a client of this gateway: 127.0.0.1, its port, the login
    // of setLogin, EnquireLinkSeconds 0 (tests ask for it themselves).
    SmppConfig clientConfig() const;

    // -- login -------------------------------------------------------------
    void setLogin(const QString &systemId, const QString &password); // default "vardeck" / "secret"
    void setSystemId(const QString &systemId);                       // its own, default "FakeSMSC"
    void setInterfaceVersion(int version);                           // -1 leaves the TLV out; default 0x34
    void setTransceiverRefusal(TransceiverRefusal refusal);
    // The next count binds (of any kind) are answered with status.
    void refuseBinds(quint32 status, int count);
    // New connections are refused (the port closes) until set true again.
    void setListening(bool listening);

    // -- answers to submit_sm ------------------------------------------------
    // Each answer goes this long after its submit arrived (they overlap).
    void setAnswerDelayMs(int ms);
    // No answers at all any more: submit_sm, enquire_link, unbind.
    void setSilent(bool silent);
    // The next count submits are refused with status (ESME_RTHROTTLED ...).
    void refuseNextSubmits(quint32 status, int count);
    // Submits to destinations whose digits start with prefix get status.
    void refuseDestination(const QString &prefix, quint32 status);
    void setMessageIdForm(IdForm form); // default Decimal
    void setNextMessageId(quint64 id);
    // Closes the connection that brings the count-th submit from now,
    // without answering it.
    void dropAtSubmit(int count);

    // -- receipts ----------------------------------------------------------
    void setReceipts(ReceiptStyle style, int delayMs = 10); // default Text, 10 ms
    // The states receipts report, one receipt each, in this order (default
    // {"DELIVRD"}); e.g. {"ENROUTE", "DELIVRD"} sends two per message.
    void setReceiptStates(const QList<QByteArray> &states);
    // Receipts name the message id in the other form (hex for decimal ids,
    // decimal for hex ones), as some gateways do.
    void setReceiptIdInOtherForm(bool other);

    // -- network events ------------------------------------------------------
    // A mobile-originated message for the bound receiver.
    void deliver(const Smpp::ShortMessage &message, int delayMs = 0);
    // GSM default alphabet (one septet per octet), a "+" number is TON 1.
    static Smpp::ShortMessage textMessage(const QString &source, const QString &text);
    // Closes every client connection now.
    void dropConnections();
    // Sends unbind on every bound connection.
    void sendUnbind();

    // -- what the clients did -------------------------------------------------
    QList<Smpp::Bind> binds() const;
    QList<Smpp::ShortMessage> submits() const;
    int submitCount() const;
    // command_status of each deliver_sm_resp, in the order they came.
    QList<quint32> deliverAnswers() const;
    int enquireLinks() const;
    int unbinds() const;
    int connections() const;     // accepted so far
    int openConnections() const; // open now
    // Most submits that were waiting for their answer at one moment.
    int mostOutstanding() const;
    // Milliseconds (since start) at which each submit arrived.
    QList<qint64> submitTimes() const;
    // Off: only counts are kept (the benchmark's 10,000 messages).
    void setRecording(bool on);

    struct State; // shared with the gateway's thread

private:
    std::unique_ptr<State> d;
};
