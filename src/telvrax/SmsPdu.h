#pragma once

#include "PhoneAddress.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// What the caller wants sent; encodeSubmit turns it into one or more
// SMS-SUBMIT PDUs (3GPP TS 23.040).
struct SubmitRequest
{
    QString destination;
    QString text;
    bool flash = false;         // message class 0: shown at once, not stored
    bool statusReport = false;  // TP-SRR
    QString smsc;               // "" = use the SIM's, encoded as 00
    bool allowLong = true;      // split into concatenated parts when too long
    quint8 concatReference = 0; // caller increments per long message
};

// One PDU ready for the modem: hex for the AT+CMGS body, tpduLength for
// AT+CMGS=<n> (the length without the SMSC part).
struct EncodedPdu
{
    QByteArray hex;
    int tpduLength = 0;
};

// A decoded SMS-DELIVER, SMS-STATUS-REPORT or SMS-SUBMIT.
struct DecodedSms
{
    enum Type { Deliver, StatusReport, Submit };
    enum Alphabet { Gsm7 = 0, EightBit = 1, Ucs2 = 2 };

    Type type = Deliver;
    QString smsc;
    PhoneAddress address;      // originator (Deliver), recipient (report, Submit)
    QDateTime timestamp;       // SCTS (with its zone offset); for reports: the submit time
    QDateTime dischargeTime;   // reports: TP-DT
    quint8 status = 0;         // reports: TP-ST
    int messageReference = -1; // TP-MR (reports, Submit)
    int alphabet = Gsm7;
    int messageClass = -1;
    bool statusReportRequested = false; // Submit: TP-SRR; Deliver: TP-SRI
    QString text;                       // decoded text (for 8-bit: empty)
    QByteArray data;                    // raw user data for 8-bit, without the UDH
    QByteArray udh;                     // the user data header without its length byte, empty when none
    int concatRef = -1;                 // from UDH IE 00 or 08; -1 when not a part
    int concatTotal = 0;
    int concatSeq = 0;
    // Not decoded: the PDU as the modem's memory holds it, set by whoever read
    // it from there (a joined message: its parts' in order); empty otherwise.
    QByteArrayList stored;
};

// How the PDU path sends a text: GSM 7-bit when every character has a GSM
// code, else UCS2; one message up to 160 septets or 70 UCS2 units, else
// parts of 153 or 67 that never cut an escape or a surrogate pair.
struct SubmitText
{
    bool gsm = true;
    QStringList parts;
};

// A number as it is dialled: the digits (0-9 * #) and whether it had a "+".
struct DialledNumber
{
    QByteArray digits;
    bool international = false;
};

namespace SmsPdu {
// Raises TextTooLong when the text needs more than one part and allowLong is
// false, or more than 255 parts.
SubmitText splitForSubmit(const QString &text, bool allowLong);
// Blanks, dashes, dots and brackets dropped; raises InvalidNumber (naming
// what) for anything else that is not a digit, * or #, and for 0 or more
// than 20 digits.
DialledNumber parseNumber(const QString &number, const char *what = "destination");
// TP-DCS of a sent message: 0x00 GSM or 0x08 UCS2, with 0x10 (class 0) for flash.
quint8 dataCoding(bool gsm, bool flash);
// The concatenation fields (IE 00 or 08) from sms.udh; raises InvalidPdu on
// a header whose elements do not fit.
void readConcatenation(DecodedSms &sms);
// Raises KestalError (Telvrax error table) on a bad number or a text that
// does not fit when allowLong is false.
QList<EncodedPdu> encodeSubmit(const SubmitRequest &request);
// Raises KestalError naming the bad field on truncated or inconsistent PDUs.
// withSmsc: the hex starts with the SMSC information (as +CMGR/+CMGL/+CMT give it).
DecodedSms decode(const QByteArray &hex, bool withSmsc = true);
// As the modem lists it with its <length> (the TPDU octets): the SMSC part
// is read only when the hex holds more than the TPDU, since some modems
// leave it out of +CDS and +CMT. tpduLength < 0: as decode(hex, true).
DecodedSms decodeWithLength(const QByteArray &hex, int tpduLength);
// The user data of a message whose fields came one by one (a text-mode
// answer, 3GPP TS 27.005 3.1 <data> given in hex): TP-DCS, TP-UDHI, TP-UDL
// (septets or octets, as the coding counts) and the TP-UD octets. Fills
// alphabet, class, text or data, header and concatenation; raises like decode.
DecodedSms decodeUserData(quint8 dcs, bool hasHeader, int udl, const QByteArray &ud);
// TP-DCS -> DecodedSms::Alphabet, and the message class (-1 none).
int alphabetOf(quint8 dcs);
int messageClassOf(quint8 dcs);
// TP-ST -> StatusReportInfo::Status (0 delivered 1 pending 2 expired 3 cancelled 4 rejected).
int deliveryStatus(quint8 tpStatus);
// How many SUBMIT PDUs the text needs; 1 when it fits one, also when !allowLong.
int partsNeeded(const QString &text, bool allowLong);
// The time stamp as local time (the decoded stamps keep the sender's offset).
QDateTime toLocal(const QDateTime &stamp);
} // namespace SmsPdu
