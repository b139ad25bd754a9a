#include "SimulatorConfig.h"

#include "ModemProfile.h"

#include <QFile>
#include <QHash>

namespace {

// Plain INI reading on purpose: QSettings would turn a value with a comma
// into a list and treats keys case-sensitively.
QHash<QString, QString> readSection(const QString &path, const QString &section)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    bool inSection = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype end = line.indexOf(u']');
            inSection = end > 0 && line.mid(1, end - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inSection || equals <= 0)
            continue;
        values.insert(line.left(equals).trimmed().toLower(), line.mid(equals + 1).trimmed());
    }
    return values;
}

void apply(const QHash<QString, QString> &values, const char *key, int &target)
{
    const auto found = values.constFind(QString::fromLatin1(key).toLower());
    if (found == values.constEnd())
        return;
    bool ok = false;
    const int value = found->toInt(&ok);
    if (ok && value >= 0)
        target = value;
}

} // namespace

SimulatorConfig SimulatorConfig::withDelays(int delayMs)
{
    SimulatorConfig config;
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
    const QHash<QString, QString> values = readSection(path, QStringLiteral("Simulator"));
    apply(values, "ConnectDelayMs", config.connectDelayMs);
    apply(values, "SendDelayMs", config.sendDelayMs);
    apply(values, "CommandDelayMs", config.commandDelayMs);
    apply(values, "ReportDelayMs", config.reportDelayMs);
    apply(values, "ReplyDelayMs", config.replyDelayMs);
    apply(values, "SimCapacity", config.simCapacity);
    return config;
}

SimulatorConfig SimulatorConfig::load()
{
    return fromIni(ModemProfile::iniFilePath());
}
