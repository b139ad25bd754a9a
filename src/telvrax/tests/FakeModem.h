#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

// A scripted GSM modem on a pseudo-terminal, for tests. start() opens the
// master side and runs the modem in a thread of its own, so a client that
// blocks in the test's thread (or spins a local event loop) still gets its
// answers; the client opens devicePath() like any serial device.
//
// Every command line the modem receives is recorded. It answers, in this
// order: a scripted rule whose pattern matches the whole command (a regular
// expression, case-insensitive); else the built-in answer of a plain modem
// (start-up commands, SMS in PDU mode, SIM store, phonebook, forwarding,
// +CMGS references and status reports); else "ERROR".
//
// Response lines are framed "\r\n<line>\r\n" like a modem in verbose mode.
// A few lines are directives instead of text:
//   "@delay <ms>"  wait before the next line
//   "@raw <text>"  write <text> as it is (C escapes \r \n \xHH understood)
//   "@hangup"      close the pseudo-terminal (the modem is unplugged)
//   "@silence"     answer nothing at all to this command
//   "@prompt"      write the "> " prompt and take what follows, up to
//                  Ctrl-Z, as a PDU (recorded, and matched against rules
//                  like a command; the built-in answer is +CMGS)
// Everything here is thread-safe and may be called while a client talks.
class FakeModem
{
public:
    // How a status report for a sent message comes back: as the client's
    // +CNMI <ds> asks (1 routed +CDS, 2 stored +CDSI), or forced.
    enum class ReportDelivery { FollowCnmi, None, Routed, Stored };
    enum class PinState { Ready, SimPin, SimPuk, NoSim };

    FakeModem();
    ~FakeModem();
    FakeModem(const FakeModem &) = delete;
    FakeModem &operator=(const FakeModem &) = delete;

    bool start();
    QString errorString() const;
    QString devicePath() const;
    bool isRunning() const;

    // -- scripting -------------------------------------------------------
    // Persistent rule: every matching command gets these lines.
    void script(const QString &pattern, const QStringList &lines);
    // One-shot rule, used before persistent rules and built-ins, then gone.
    void scriptOnce(const QString &pattern, const QStringList &lines);
    void clearScripts();
    // Unsolicited output at any moment; lines are framed like responses.
    void inject(const QStringList &lines, int delayMs = 0);
    void injectRaw(const QByteArray &bytes, int delayMs = 0);
    // Output written right after the next answer line of the next command
    // matching pattern, before its final result (a code "mid-response").
    void injectDuring(const QString &pattern, const QStringList &lines);
    // Closes the master side now: the client sees the device vanish (and
    // its names given to setLinks with it).
    void hangUp();

    // -- habits of real modems --------------------------------------------
    // Written around every PDU line (+CMGR, +CMGL, +CMT, +CDS): a stray
    // quote after the hex, quotes and a comma, blanks.
    void setPduDecoration(const QString &before, const QString &after);
    // Boots for ms from now: commands get no answer and no echo; then the
    // banner lines come (RDY, +CFUN: 1, +CPIN: READY, Call Ready, ...).
    void setBoot(int ms, const QStringList &banner = {});
    // Unsolicited lines, one inside the answer of each following command,
    // alternately before its first line and right before its final result.
    void sprinkle(const QStringList &noise);
    // Symbolic links to this modem's terminal, as udev makes /dev/ttyUSB0
    // and /dev/serial/by-id names; removed when the modem hangs up, so a
    // new FakeModem can take the same paths ("the device came back").
    bool setLinks(const QStringList &paths);
    // Loads a transcript in the Telvrax.log format (">> " sent by the host,
    // "<< " answered by the modem, optional time stamps): each command
    // becomes a one-shot rule answered with the lines that followed it;
    // lines before the first command are written at once. Echo is switched
    // off, as the transcript holds the modem's own echo lines.
    bool loadTranscript(const QString &path, QString *error = nullptr);

    // -- what the client did ---------------------------------------------
    QStringList commands() const;
    int commandCount(const QString &pattern) const;
    void clearCommands();
    QStringList submittedPdus() const; // hex text after each +CMGS prompt
    // Commands that arrived while the answer to an earlier one was still
    // being written: a client that interleaves commands. A real modem
    // garbles such exchanges.
    int overlappingCommands() const;

    // -- simulated modem state -------------------------------------------
    void setEcho(bool on);
    // Phones that take and give PDUs without the leading SMSC field.
    void setSmscInPdu(bool on);
    void setIdentity(const QString &manufacturer, const QString &model, const QString &revision,
                     const QString &imei);
    // The SIM's identity AT+CIMI answers; "" makes it answer ERROR.
    void setImsi(const QString &imsi);
    void setPinState(PinState state);
    void setRegistration(int stat); // +CREG <stat>: 1 home, 5 roaming, 0/2/3 not registered
    void setSignal(int rssi);       // +CSQ <rssi>, 99 unknown
    void setNextReference(int reference);
    void setReportDelivery(ReportDelivery mode, int delayMs = 50);
    void setReportStatus(int tpStatus); // TP-ST of generated reports, 0 delivered
    void setSimCapacity(int capacity);
    void setStorageUnreadable(bool unreadable); // +CPMS? answers +CMS ERROR: 313
    // A phone that refuses AT+CMGF=0 and speaks only text mode: +CMGS with
    // the number and the text, +CMGL/+CMGR/+CMT/+CDS in their text forms
    // (with +CSDH=1 the first octet, coding and length too), the texts in
    // the +CSCS set chosen, +CSMP's first octet asking for reports.
    void setPduMode(bool supported);
    void setCharsets(const QStringList &names); // what AT+CSCS=? lists
    QString charset() const;                    // the one selected
    QStringList submittedTexts() const;         // text mode: each text sent, read in that set
    // The phone's own memory "ME" beside the SIM's "SM" (0: not offered).
    // +CPMS selects where messages are read (first memory) and stored
    // (third); a message finding its memory full stays at the network.
    void setPhoneMemory(int capacity);
    QMap<int, QString> phoneMessages() const;
    // Said on its own when a message finds the memory full ("+CMS ERROR:
    // 322", "^SMMEMFULL: \"SM\""); "" for nothing (+CMTI just stops).
    void setFullNotice(const QString &line);
    int addSimMessage(const QString &pduHex, int stat = 1); // returns the index
    QMap<int, QString> simMessages() const;                 // index -> PDU hex
    void addPhonebookEntry(const QString &number, const QString &name);
    void setForwardingNumber(const QString &number); // "" none
    QString forwardingNumber() const;
    void setServiceCentre(const QString &number);
    QString serviceCentre() const;

    // -- network events ---------------------------------------------------
    // A message arrives: as the client's +CNMI <mt> asks (0 stored silently,
    // 1 stored and +CMTI, 2 routed +CMT), or forced into one form.
    void deliver(const QString &pduHex, int delayMs = 0);
    void deliverStored(const QString &pduHex, int delayMs = 0);
    void deliverRouted(const QString &pduHex, int delayMs = 0);
    // An incoming call: `rings` times RING (+CLIP after each when the
    // client enabled it), intervalMs apart, the first after delayMs; then NO
    // CARRIER when hangUpCall. Two calls given at once overlap unless the
    // second is delayed past the first.
    void ring(const QString &number, int rings, int intervalMs, bool hangUpCall = false, int delayMs = 0);
    // A status report for a message this modem never sent (or sent long
    // ago): as the client's +CNMI <ds> asks (1 routed +CDS, 2 stored +CDSI;
    // otherwise nothing arrives).
    void deliverReport(int reference, const QString &recipient, int tpStatus, int delayMs = 0);

    // Builds an SMS-DELIVER PDU (with an empty SMSC field) in the GSM 7-bit
    // alphabet (basic characters only), optionally with a concatenation
    // header (reference, total, sequence; total 0 for none).
    static QString deliverPdu(const QString &originator, const QString &text, int concatRef = 0,
                              int concatTotal = 0, int concatSeq = 0);
    // The same in UCS2 (data coding 0x08): the text as UTF-16 big-endian, so
    // a character beyond the basic plane (an emoji) takes four octets.
    static QString deliverPduUcs2(const QString &originator, const QString &text, int concatRef = 0,
                                  int concatTotal = 0, int concatSeq = 0);
    // The same with 8-bit data (data coding 0x04): the octets as they stand.
    static QString deliverPduData(const QString &originator, const QByteArray &data, int concatRef = 0,
                                  int concatTotal = 0, int concatSeq = 0);

private:
    struct State;
    std::unique_ptr<State> d;
};
