#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class KestalError;

// The one table of the modem component's failures. Every failure is raised
// as a KestalError with the custom number 0x80040000 + n and the source
// "Telvrax.Modem"; callers tell failures apart by n alone.
namespace TelvraxErrors {

enum Code : int {
    // Communication with the modem: the program restarts the connection.
    NotConnected = 12001,
    NoAnswer = 12002,
    PoorSignal = 12003,
    SimCountersUnreadable = 12006,
    SimStorageFailure = 12007,
    MemoryFull = 12008, // a notice: where new messages go now is in the detail
    PortNotFound = 12100,
    PortAccessDenied = 12101,
    PortSetupFailed = 12102,
    PortIoError = 12103,
    PortInUse = 12104,
    ConnectionLost = 12105,
    UnexpectedAnswer = 12106,
    ModemFailure = 12107,
    OperationNotSupported = 12108,
    // SIM and network at start-up.
    SimNotReady = 13256,
    NotRegistered = 13515,
    NetworkTimeout = 13516,
    // The message itself: the connection is fine.
    InvalidNumber = 14001,
    TextTooLong = 14002,
    InvalidText = 14003,
    // A value refused before it reaches the modem: it could end or escape the
    // command it would be put into (see ModemArguments).
    NumberRefused = 14004,
    TextRefused = 14005,
    CommandRefused = 14006,
    InvalidPdu = 14010,
    TextModeCannotCarry = 14020,
    MessageRejected = 14042,
    InvalidMessageData = 14043,
    SmscUnknown = 14044,
    // The SMS gateway (SMPP 3.4, modem type 100).
    GatewayNotConfigured = 15001,
    GatewayUnreachable = 15002,
    GatewayLoginRefused = 15003,
    GatewayTlsFailed = 15004,
    GatewayNoAnswer = 15005,
    GatewayBusy = 15006,
    GatewaySenderRefused = 15007,
    // The component's own life cycle.
    StartupCancelled = 59999,
};

enum class Category { Communication, Sim, Network, Message, Component };

inline constexpr qint32 CustomBase = -2147221504; // 0x80040000 as signed 32-bit
inline constexpr const char *Source = "Telvrax.Modem";

qint32 fullNumber(int n);
// n for a number of the custom range, -1 for any other number.
int offsetOf(qint32 number);
bool isKnown(int n);
// A user-readable sentence; empty for numbers outside the table.
QString description(int n);
Category category(int n);
// Every n of the table, ascending.
QList<int> allCodes();
// The failure may pass by itself: the same call later can succeed (a busy or
// unreachable gateway, a lost connection, a network time-out). Everything
// else is permanent: trying again unchanged fails again.
bool isTemporary(int n);

// +CMS ERROR (3GPP TS 27.005 3.2.5) and +CME ERROR (TS 27.007 9.2) codes to n;
// every code maps to some entry.
int fromCmsError(int code);
int fromCmeError(int code);
// The numeric code of a verbose error text (+CMEE=2), -1 when unknown.
int cmsCodeFromText(const QByteArray &text);
int cmeCodeFromText(const QByteArray &text);

// The error for n; detail (what failed, the modem's words) is appended to
// the description in parentheses.
KestalError makeError(int n, const QString &detail = {});
[[noreturn]] void raise(int n, const QString &detail = {});

} // namespace TelvraxErrors
