#include "TelvraxLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_UNIX)
// The folder exists (made now if missing), belongs to this user and no one
// else may write to it, so nobody else can put a link or a file in the log's
// place. The component's own folder is narrowed to 0700: the log holds whole
// messages.
bool ownFolder(const QString &path, bool narrow)
{
    if (!QDir().mkpath(path))
        return false;
    struct stat info;
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if (narrow && (info.st_mode & 077) != 0)
        return ::chmod(name.constData(), 0700) == 0;
    return (info.st_mode & 022) == 0;
}
#endif

} // namespace

TelvraxLog::TelvraxLog(const QString &path) : m_file(path)
{}

QString TelvraxLog::defaultPath()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // XDG base directories: a relative value is to be ignored.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
#endif
    return base + QStringLiteral("/Vardeck/Telvrax.log");
}

void TelvraxLog::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        // A failure to open only loses the log, never the connection.
        if (open())
            note(QStringLiteral("log started"));
    } else {
        note(QStringLiteral("log stopped"));
        m_file.close();
    }
}

bool TelvraxLog::open()
{
#if defined(Q_OS_UNIX)
    const QString path = m_file.fileName();
    const QString folder = QFileInfo(path).absolutePath();
    if (!ownFolder(folder, folder == QFileInfo(defaultPath()).absolutePath()))
        return false;
    // O_NOFOLLOW: a symbolic link planted in the log's place is refused, not
    // followed to a file of someone else's choosing.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        ((info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)) {
        ::close(fd);
        return false;
    }
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
#endif
}

void TelvraxLog::sent(const QByteArray &line)
{
    write(">>", escaped(withoutSecrets(line)));
}

void TelvraxLog::received(const QByteArray &line)
{
    // A modem that echoes repeats the password.
    write("<<", escaped(withoutSecrets(line)));
}

void TelvraxLog::note(const QString &text)
{
    write("--", escaped(withoutSecrets(text.toUtf8())));
}

QByteArray TelvraxLog::withoutSecrets(const QByteArray &line)
{
    // 3GPP TS 27.007: +CPIN=<pin>[,<newpin>], +CPWD=<fac>,<oldpwd>,<newpwd>,
    // +CLCK=<fac>,<mode>[,<passwd>...]: everything after "=" up to the next
    // blank goes, the facility too (it says little without the password).
    static const QByteArray commands[] = {"+CPIN=", "+CPWD=", "+CLCK="};
    QByteArray out = line;
    const QByteArray upper = line.toUpper();
    for (const QByteArray &command : commands) {
        qsizetype from = 0;
        QByteArray scan = upper;
        while ((from = scan.indexOf(command, from)) >= 0) {
            const qsizetype start = from + command.size();
            qsizetype end = start;
            while (end < out.size() && out.at(end) != ' ')
                ++end;
            out.replace(start, end - start, "***");
            scan.replace(start, end - start, "***");
            from = start + 3;
        }
    }
    return out;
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
