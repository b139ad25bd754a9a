#pragma once

#include <QByteArray>
#include <QString>

// The SMS gateway's connection settings, the [Smpp] section of Telvrax.ini
// (docs/telvrax-ini.md). A key that is missing or cannot be used keeps its
// default; validate() says what makes the section unusable.
struct SmppConfig
{
    // The modem type number that selects the gateway.
    static constexpr int ModemType = 100;

    QString host;
    int port = 2775;
    QString systemId;
    QString password;
    QString systemType;
    QString sourceAddress;       // a number, or up to 11 letters and digits; "" lets the gateway choose
    int window = 10;             // submits outstanding at once
    int maxPerSecond = 0;        // 0: no limit
    int enquireLinkSeconds = 30; // 0: never ask
    bool tls = false;

    bool operator==(const SmppConfig &) const = default;

    // The section of the INI file at path; a missing file or section gives
    // the defaults (and an empty host, which validate() refuses).
    static SmppConfig fromIni(const QString &path);
    // The [Smpp] section of the Telvrax.ini the component finds.
    static SmppConfig load();

    // Raises GatewayNotConfigured naming the key that is wrong (never the
    // password's value).
    void validate() const;
    // "host:port", as the settings page shows it.
    QString hostAndPort() const;
    // The settings for the log: everything but the password.
    QString describe() const;

    // source_addr_ton / _npi / source_addr of what is sent.
    struct Source
    {
        quint8 ton = 0;
        quint8 npi = 0;
        QByteArray address;
    };
    Source source() const;
};
