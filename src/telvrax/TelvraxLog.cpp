#include "TelvraxLog.h"

#include <QDateTime>
#include <QDir>

TelvraxLog::TelvraxLog(const QString &path) : m_file(path)
{}

QString TelvraxLog::defaultPath()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("Telvrax.log"));
}

void TelvraxLog::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        // A failure to open only loses the log, never the connection.
        m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
        note(QStringLiteral("log started"));
    } else {
        note(QStringLiteral("log stopped"));
        m_file.close();
    }
}

void TelvraxLog::sent(const QByteArray &line)
{
    write(">>", escaped(line));
}

void TelvraxLog::received(const QByteArray &line)
{
    write("<<", escaped(line));
}

void TelvraxLog::note(const QString &text)
{
    write("--", escaped(text.toUtf8()));
}

QByteArray TelvraxLog::escaped(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto u = quint8(c);
        if (u >= 0x20 && u < 0x7F && c != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        }
    }
    return out;
}

void TelvraxLog::write(const char *marker, const QByteArray &text)
{
    if (!m_enabled || !m_file.isOpen())
        return;
    const QByteArray stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
    m_file.write(stamp + ' ' + marker + ' ' + text + '\n');
    // Flushed at once: the log matters most when the program dies next.
    m_file.flush();
}
