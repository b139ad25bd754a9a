#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include "foundation/ErrorRecord.h"

#include <functional>
#include <optional>

class KestalError;
class Modem;
class JsonLine;

// The telvrax command: parses the command line, drives one Modem and prints
// every result and event as one JSON object per line on standard output;
// errors go to standard error as "error <n>: <description>".
class TelvraxTool : public QObject
{
    Q_OBJECT
public:
    enum ExitCode { Success = 0, Failure = 1, UsageError = 2 };

    explicit TelvraxTool(QObject *parent = nullptr);
    ~TelvraxTool() override;

    int run(const QStringList &arguments);

private:
    struct Options
    {
        QString command;
        QStringList arguments;
        std::optional<int> type;
        std::optional<int> port;
        QString device;
        QString smsc;
        int notifyMode = 2;
        int timeoutSeconds = 60;
        bool log = false;
        bool flash = false;
        bool report = false;
        bool deleteAfterReading = false;
        bool reconnect = false;
        std::optional<double> seconds;
    };

    std::optional<Options> parse(const QStringList &arguments);
    int usage(const QString &problem);
    int listPorts();
    int runOnModem(const Options &options);
    void runCommand(const Options &options);
    void identify();
    void network();
    void send(const Options &options);
    void readSim(const Options &options);
    void phonebook();
    void forward(const Options &options);
    // Prints events for the given time; forever (until SIGINT or SIGTERM)
    // when seconds is empty. Returns early when stopWhen() becomes true.
    // A modem lost meanwhile ends it at once by raising the loss, unless
    // --reconnect was given: then the modem is opened again when its device
    // comes back, and listening goes on.
    // A gateway is opened again whenever it is lost, after a pause of 5 s
    // that doubles after each failed attempt, up to 60 s.
    void listen(std::optional<double> seconds, const std::function<bool()> &stopWhen = {});
    // Opens the lost modem again; false when that failed (the error printed).
    bool reopen();
    void drainEvents();
    void connectEvents();
    void print(const JsonLine &line);
    void printError(const KestalError &error);

    Modem *m_modem = nullptr;
    const Options *m_options = nullptr;
    std::optional<ErrorRecord> m_lost; // the connection lost while no call ran
    bool m_deviceBack = false;
    QTextStream m_out;
    QTextStream m_err;
};
