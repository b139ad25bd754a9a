/*
 * Builds each log line as text and passes it through writeRaw, which hands it to the operating
 * system at once. OpenLog chooses between a new file, appending and rotation, then writes the
 * header; from there PrintLog ends in PrintLogItems, which adds the time, task tag and
 * indentation. Error and warning entries take the same path and finish with Flush. m_isOpened
 * gates all of this: while it is false, lines are dropped without an error.
 */
#include "Log.h"

#include "LocalClock.h"

#include "CustomErr_static.h"
#include "KestalError.h"
#include "KestalSysInfo.h"
#include "KestalUtil.h"
#include "StandardErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <utility>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {
const QString LogSource = QStringLiteral("Vardeck.Log");
const QString LineEnd = QStringLiteral("\r\n");
constexpr int MaxIndentLevel = 10;
// A tag such as "[12]" is padded to seven characters and followed by one blank; a longer tag is
// not cut and pushes the rest of its line to the right.
constexpr int TaskColumnWidth = 7;

// The separator of the system's short date format ("/" for most locales,
// "." for German); "/" when the format has none (the C locale).
QString systemDateSeparator()
{
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    // The first character that is no letter, blank or quote is taken: "dd.MM.yy" gives ".".
    for (const QChar c : format) {
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\''))
            return QString(c);
    }
    return QStringLiteral("/");
}

[[noreturn]] void raiseFileError(const QString &path)
{
    // Looked up only after the open has failed, to tell a missing folder from a file that cannot
    // be opened.
    const bool folderMissing = !QFileInfo(QFileInfo(path).absolutePath()).isDir();
    raiseStandardError(folderMissing ? StandardError::PathNotFound : StandardError::PathFileAccessError,
                       LogSource);
}
} // namespace

Log::Log() : Log(Clock())
{}

Log::Log(Clock clock)
{
    SetClock(std::move(clock));
}

Log::~Log()
{
    CloseLog();
}

void Log::SetClock(Clock clock)
{
    // An empty clock, as the default constructor passes, becomes LocalClock, so m_clock can be
    // called everywhere without a check.
    m_clock = clock ? std::move(clock) : Clock(LocalClock());
}

void Log::SetHeaderSpacing(int width)
{
    m_markerWidth = qMax(0, width);
}

void Log::OpenLog(const QString &folder, const QString &filename)
{
    // Opening again first ends the earlier file with its closing lines; the indent level and task
    // tag carry over.
    if (m_isOpened)
        CloseLog();

    m_folder = folder;
    const QString name = filename.isEmpty() ? ProgramName() + QStringLiteral(".log") : filename;
    const QString path = folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    // Set before the file is opened, so after a failed open Filename() still gives the path that
    // was tried.
    m_filename = path;
    m_isOpened = false;

    const QFileInfo info(path);
    if (!info.exists()) {
        openFile(path, false);
    } else if (info.lastModified().date() >= m_clock().date()) {
        // Written today (or dated in the future by a clock change): keep it.
        openFile(path, true);
        // A blank line parts this run from the one before. It is written directly because writeRaw
        // drops everything until m_isOpened is true.
        if (m_file.write(LineEnd.toUtf8()) < 0 || !m_file.flush()) {
            m_file.close();
            raiseStandardError(StandardError::DeviceIoError, LogSource);
        }
    } else {
        // One backup is kept. The old one has to go first, since QFile::rename does not overwrite
        // an existing file.
        const QString backup = path + QStringLiteral(".bak");
        if (QFileInfo::exists(backup) && !QFile::remove(backup))
            raiseStandardError(StandardError::PathFileAccessError, LogSource);
        if (!QFile::rename(path, backup))
            raiseStandardError(StandardError::PathFileAccessError, LogSource);
        openFile(path, false);
    }

    // Must come before writeHeader, whose lines would otherwise be dropped.
    m_isOpened = true;
    writeHeader();
}

void Log::openFile(const QString &path, bool append)
{
    m_file.setFileName(path);
    const QIODevice::OpenMode mode =
        append ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!m_file.open(mode))
        raiseFileError(path);
}

void Log::writeHeader()
{
    const QDateTime now = m_clock();
    const QString separator = systemDateSeparator();
    const QString rule(70, QLatin1Char('/'));
    PrintLog(rule);
    PrintLog(ProgramName() + QStringLiteral("  ") + ProgramVersion(),
             now.toString(QStringLiteral("dd") + separator + QStringLiteral("MM") + separator +
                          QStringLiteral("yyyy")));
    PrintLog(rule);
    PrintLog(QStringLiteral("OS version = ") + GetOSDescription());
    PrintLog(QStringLiteral("App path = ") + LongPathName(ProgramFolder()));
    PrintLog(QStringLiteral("Temp = ") + LongPathName(GetTempDir()));
}

void Log::CloseLog()
{
    // Makes a second call harmless, so the destructor can run after an explicit CloseLog.
    if (!m_isOpened)
        return;
    try {
        PrintLog();
        PrintLog(QStringLiteral("GOODBYE!"));
    } catch (...) {
        // Closing never fails: whatever could not be written is lost.
    }
    m_file.close();
    m_isOpened = false;
}

QString Log::timeStamp(const QDateTime &now) const
{
    // Seven milliseconds past 09:05:03 gives "09:05:03", or "09:05:03,007" with m_millis on.
    QString stamp = now.toString(QStringLiteral("hh:mm:ss"));
    if (m_millis)
        stamp += QLatin1Char(',') + QStringLiteral("%1").arg(now.time().msec(), 3, 10, QLatin1Char('0'));
    return stamp;
}

void Log::PrintLogItems(const QStringList &items)
{
    if (!m_isOpened)
        return;
    QString line = timeStamp(m_clock()) + QStringLiteral("  ");
    if (!m_taskId.isEmpty())
        line += (QLatin1Char('[') + m_taskId + QLatin1Char(']')).leftJustified(TaskColumnWidth) +
                QLatin1Char(' ');
    // Items carry outside text (received messages, the modem's answers): each
    // stays on its line and cannot drive the terminal of whoever reads the log.
    if (!items.isEmpty())
        line += QString(2 * m_indentLevel, QLatin1Char(' ')) +
                EscapeControlChars(items.join(QStringLiteral("  ")));
    writeRaw(line + LineEnd);
}

void Log::writeRaw(const QString &text)
{
    if (!m_isOpened)
        return;
    // Converted first because write() counts bytes: a text with non-ASCII letters has more bytes
    // than characters, and a short write is found by comparing the two byte counts.
    const QByteArray data = text.toUtf8();
    // Handing every line to the operating system at once means a crash of
    // the program loses nothing that was logged.
    if (m_file.write(data) != data.size() || !m_file.flush())
        raiseStandardError(StandardError::DeviceIoError, LogSource);
}

QString Log::marker(const QString &mark) const
{
    // "[!!!]" has five characters, so the default width of 6 leaves one blank after it. A smaller
    // width cuts nothing, but the text then follows the mark directly.
    return mark.leftJustified(m_markerWidth);
}

void Log::writeMarkedEntry(const QString &mark, const QString &text)
{
    PrintLog(marker(mark) + text);
    PrintLog();
    Flush();
}

void Log::PrintErr(const ErrorRecord &error)
{
    writeMarkedEntry(QStringLiteral("[!!!]"), ErrToString(error));
}

void Log::PrintAppErr(qint32 number, const QString &source, const QString &description)
{
    QString text;
    if (number == 0) {
        text = QStringLiteral("Error");
        if (!source.isEmpty())
            text += QStringLiteral(" from ") + source;
        text += QStringLiteral(": ") + description;
    } else {
        text = ErrToString(ErrorRecord{number, source, description, {}, 0});
    }
    writeMarkedEntry(QStringLiteral("[!!!]"), text);
}

void Log::PrintWarning(const QString &message, const QString &source)
{
    QString text = QStringLiteral("WARNING");
    if (!source.isEmpty())
        text += QStringLiteral(" from ") + source;
    text += QStringLiteral(": ") + message;
    writeMarkedEntry(QStringLiteral("[ ! ]"), text);
}

void Log::Flush()
{
    if (m_filename.isEmpty() || !m_isOpened)
        return;
    // QFile's own buffer has to be emptied first, as fsync only covers what the operating system
    // has already received.
    if (!m_file.flush())
        raiseStandardError(StandardError::DeviceIoError, LogSource);
#if defined(Q_OS_UNIX)
    // Past the operating system's cache too, so errors survive a power loss.
    ::fsync(m_file.handle());
#endif
}

void Log::Indent(int levels)
{
    // Levels beyond the limit are not remembered: Indent(3) at level 9 stops at 10, and the
    // matching Unindent(3) then ends at 7.
    m_indentLevel = qBound(0, m_indentLevel + levels, MaxIndentLevel);
}

void Log::Unindent(int levels)
{
    m_indentLevel = qBound(0, m_indentLevel - levels, MaxIndentLevel);
}
