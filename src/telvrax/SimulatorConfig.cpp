/*
 * Builds the simulator's settings in layers: a base configuration, then the values of the ini
 * file's [Simulator] section over it. Both fromIni forms end in the same code, and load applies it
 * to the file ModemProfile finds.
 */
#include "SimulatorConfig.h"

#include "ModemProfile.h"

#include <QMap>

#include <limits>

namespace {

void apply(const QMap<QString, QString> &values, const char *key, int &target)
{
    // Keys are looked up in lower case, and the current value goes along as the fallback, so a
    // missing key leaves the base setting.
    target = ModemProfile::iniInt(values.value(QString::fromLatin1(key).toLower()), target, 0,
                                  std::numeric_limits<int>::max());
}

} // namespace

SimulatorConfig SimulatorConfig::withDelays(int delayMs)
{
    SimulatorConfig config;
    // All five delays get the same value; the other settings keep their defaults.
    config.connectDelayMs = config.sendDelayMs = config.commandDelayMs = delayMs;
    config.reportDelayMs = config.replyDelayMs = delayMs;
    return config;
}

SimulatorConfig SimulatorConfig::fromIni(const QString &path)
{
    return fromIni(path, SimulatorConfig());
}

SimulatorConfig SimulatorConfig::fromIni(const QString &path, const SimulatorConfig &base)
{
    SimulatorConfig config = base;
    const QMap<QString, QString> values = ModemProfile::iniSection(path, QStringLiteral("Simulator"));
    apply(values, "ConnectDelayMs", config.connectDelayMs);
    apply(values, "SendDelayMs", config.sendDelayMs);
    apply(values, "CommandDelayMs", config.commandDelayMs);
    apply(values, "ReportDelayMs", config.reportDelayMs);
    apply(values, "ReplyDelayMs", config.replyDelayMs);
    apply(values, "SimCapacity", config.simCapacity);
    const int signal =
        ModemProfile::iniInt(values.value(QStringLiteral("signalquality")), config.signalQuality, 0, 99);
    // The range 0 to 99 still admits 32 to 98, which are no valid readings; 50, for example,
    // leaves the base value in place.
    if (signal <= 31 || signal == 99)
        config.signalQuality = signal;
    config.registration =
        ModemProfile::iniInt(values.value(QStringLiteral("registration")), config.registration, 0, 5);
    // Looking for the key itself lets an empty entry clear the name, while a missing one keeps it.
    if (const auto name = values.constFind(QStringLiteral("operator")); name != values.constEnd())
        config.operatorName = name->trimmed();
    return config;
}

SimulatorConfig SimulatorConfig::load()
{
    return fromIni(ModemProfile::iniFilePath());
}
