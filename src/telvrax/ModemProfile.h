#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The start-up quirks of one kind of modem or phone. Every modem type number
// of the program's list selects one; type 0 reads the [Profile] section of
// Telvrax.ini (documented in docs/telvrax-ini.md).
struct ModemProfile
{
    QString name = QStringLiteral("Generic GSM modem");
    qint32 baudRate = 115200;
    bool hardwareFlowControl = false;
    int openDelayMs = 0;                          // pause after opening the port, before the first command
    int commandDelayMs = 0;                       // pause before each command (slow phones)
    QString resetCommand = QStringLiteral("ATZ"); // empty: no reset
    QStringList initCommands;                     // extra commands after the standard start-up, in order
    bool verboseErrors = false;                   // +CMEE=2 (texts) instead of +CMEE=1 (numbers)
    QString characterSet;                         // +CSCS value to select, empty: leave the phone's own
    bool phonebookUcs2 = false;                   // read the phonebook under +CSCS="UCS2"
    bool needsCnma = false;                       // routed +CMT/+CDS must be acknowledged with +CNMA
    bool routeMessages = false;                   // +CNMI mt=2 (routed +CMT) instead of mt=1 (stored, +CMTI)
    bool routeReports = true;                     // +CNMI ds=1 (routed +CDS) instead of ds=2 (stored, +CDSI)
    int cnmiMode = 2;                             // +CNMI <mode>
    QString storage = QStringLiteral("SM");       // +CPMS memory for reading and receiving
    // +CMGF: PDU mode with text mode where the phone has no PDU mode (Auto),
    // or one of them only.
    enum class MessageMode { Auto, Pdu, Text };
    MessageMode messageMode = MessageMode::Auto;
    bool pduHasSmsc = true; // PDUs sent and listed start with the SMSC field
    bool callerId = true;   // send +CLIP=1
    bool checkRegistration = true;
    int minimumSignal = 5; // +CSQ rssi below this (or 99) is poor signal

    // The profile of a modem type; type 0 reads [Profile] of the given
    // Telvrax.ini (iniFilePath() when empty), an unknown type is generic.
    static ModemProfile forType(int modemType, const QString &iniPath = QString());
    // Whether the type has a profile of its own (type 0 reads Telvrax.ini);
    // forType gives any other type the generic one.
    static bool hasProfile(int modemType);
    static ModemProfile fromIni(const QString &iniPath);

    // Where Telvrax.ini is: beside the program, else
    // $XDG_CONFIG_HOME/Vardeck/Telvrax.ini; "" when neither exists.
    static QString iniFilePath();
    // Where a user-written Telvrax.ini belongs ($XDG_CONFIG_HOME/Vardeck/).
    static QString userIniFilePath();
    // The lookup itself: programDir/Telvrax.ini, else userIniPath; "" when
    // neither is a file.
    static QString findIniFile(const QString &programDir, const QString &userIniPath);
    // The keys (lower case) and values of one section of an INI file, read
    // as plain text: values keep their commas and quotes. Empty when the
    // file or the section is missing.
    static QMap<QString, QString> iniSection(const QString &path, const QString &section);
};
