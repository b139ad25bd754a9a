#pragma once

#include "SmsPdu.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Text mode (3GPP TS 27.005 sections 3 and 4, AT+CMGF=1), for phones and
// modules that refuse PDU mode: what the answers of +CMGL, +CMGR, +CMT and
// +CDS hold, the TE character set (AT+CSCS) the texts travel in, and what
// text mode can send. Pure code, no I/O.
namespace TextModeSms {

// The character sets text mode is run with. Any other name reads as 8859-1.
enum class Charset { Gsm, Ira, Latin1 };
Charset charsetFromName(const QByteArray &name);
QByteArray charsetName(Charset charset);
// The set to select from what AT+CSCS=? offers: 8859-1 (the accented
// letters of the GSM alphabet), else IRA, else GSM; nullopt when none is offered.
std::optional<Charset> choose(const QList<QByteArray> &offered);
// The names AT+CSCS=? lists, upper case.
QList<QByteArray> parseCscsOptions(const QList<QByteArray> &response);

QString decodeText(const QByteArray &bytes, Charset charset);
// The bytes of text in the set; nullopt when a character cannot be written
// in it, or only as a byte that ends or cancels the text (Ctrl-Z, ESC).
std::optional<QByteArray> encodeText(const QString &text, Charset charset);

// One message of a text-mode answer.
struct Entry
{
    int index = -1;      // +CMGL only
    QByteArray stat;     // "REC UNREAD", "REC READ", "STO UNSENT", "STO SENT" (or a number)
    bool report = false; // an SMS-STATUS-REPORT: fo, mr, address, scts, dt, st
    bool submit = false; // a stored SMS-SUBMIT (a draft or a sent copy)
    QString address;     // <oa>, <da> or <ra>
    int addressType = -1;
    QByteArray scts; // "yy/MM/dd,hh:mm:ss+zz"
    int fo = -1;     // the parameters shown with AT+CSDH=1; -1 when not shown
    int pid = -1;
    int dcs = -1;
    int length = -1;
    int mr = -1;     // reports
    QByteArray dt;   // reports: the discharge time
    int st = -1;     // reports: TP-ST
    QByteArray data; // the text or the hex, its lines joined with "\n"
};

// Every header with the lines up to the next header as its data.
QList<Entry> parseCmgl(const QList<QByteArray> &response);
std::optional<Entry> parseCmgr(const QList<QByteArray> &response);
// "+CMT: <oa>,[<alpha>],<scts>[,<tooa>,<fo>,<pid>,<dcs>,<sca>,<tosca>,<length>]" and its data line.
std::optional<Entry> parseCmt(const QByteArray &header, const QByteArray &data);
// "+CDS: <fo>,<mr>,[<ra>],[<tora>],<scts>,<dt>,<st>".
std::optional<Entry> parseCds(const QByteArray &line);
// "yy/MM/dd,hh:mm:ss+zz" (zz in quarter hours); invalid when it is not one.
QDateTime parseTime(const QByteArray &text);

// The message as the PDU decoder gives it. Hex data (a user data header, or
// 8-bit or UCS2 coding) goes through the decoder's user data rules; raises
// KestalError (14010) when it cannot be decoded.
DecodedSms toDecoded(const Entry &entry, Charset charset);

} // namespace TextModeSms
