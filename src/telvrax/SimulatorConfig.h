#pragma once

#include <QString>

// The simulator's timings and SIM size. Defaults feel like a real modem to a
// person; tests and end-to-end runs set them to a few milliseconds, either in
// code or in the [Simulator] section of Telvrax.ini.
struct SimulatorConfig
{
    int connectDelayMs = 400; // each start-up step: state 1, then state 2
    int sendDelayMs = 300;    // SendText / SendMessage
    int commandDelayMs = 100; // every other operation
    int reportDelayMs = 1500; // from the end of a send to its delivery report
    int replyDelayMs = 2500;  // from the end of a send to the "R:" reply
    int simCapacity = 20;     // SIM message slots
    // The network it reports: +CSQ rssi (0..31, 99 unknown), operator name
    // ("" none), +CREG stat (1 home, 5 roaming, 0 none...). Its IMSI is of
    // the test network 001-01, whose name phones show as "Test PLMN 1-1".
    int signalQuality = 18;
    QString operatorName = QStringLiteral("Test PLMN 1-1");
    int registration = 1;

    bool operator==(const SimulatorConfig &) const = default;

    // Every delay set to delayMs (tests that only want speed).
    static SimulatorConfig withDelays(int delayMs);
    // base with the keys of the [Simulator] section of the INI file at path
    // applied; a missing file, section or key, or a value that is not a
    // non-negative integer, leaves the base value.
    static SimulatorConfig fromIni(const QString &path);
    static SimulatorConfig fromIni(const QString &path, const SimulatorConfig &base);
    // The defaults with the [Simulator] section of the Telvrax.ini that the
    // component finds (beside the program, then in the user's config folder).
    static SimulatorConfig load();
};
