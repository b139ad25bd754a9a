#include "Journal.h"

#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/LocalClock.h"

#include "Settings.h"

QString EscapeLineBreaks(const QString &text)
{
    // Most texts are one line; the replacements cost a search each.
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString escaped = text;
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    escaped.replace(QStringLiteral("\n"), QStringLiteral("<CR>"));
    // A lone CR too: a reader of the file takes it for the end of a line.
    escaped.replace(QStringLiteral("\r"), QStringLiteral("<CR>"));
    return escaped;
}

QString Journal::DateFormat()
{
    return QStringLiteral("yyyy/mm/dd hh:nn:ss");
}

Journal::Clock Journal::SystemClock(Clock utcNow)
{
    return LocalClock(std::move(utcNow));
}

Journal::Journal(Settings &settings, Role role, Clock clock)
    : m_settings(settings), m_role(std::move(role)), m_clock(clock ? std::move(clock) : SystemClock())
{}

Journal::~Journal() = default;

QString Journal::TodayFilename()
{
    m_day = m_clock().date();
    QString folder = m_settings.*m_role.folder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + m_role.prefix + m_day.toString(QStringLiteral("yyyy.MM.dd")) + QStringLiteral(".csv");
}

void Journal::OpenFile()
{
    const JournalMode mode = m_settings.*m_role.mode;
    if (mode != JournalMode::PeriodicFile && mode != JournalMode::FixedFile)
        return;
    if (mode == JournalMode::PeriodicFile) {
        m_settings.*m_role.filename = TodayFilename();
        m_fileDay = m_day;
    }
    m_openMode = mode;
    m_csv.OpenFile(m_settings.*m_role.filename, m_settings.CsvSeparator, true, DateFormat(), 1, true);
}

void Journal::CloseFile()
{
    m_csv.CloseFile();
}

QDateTime Journal::beginRecord()
{
    const QDateTime now = m_clock();
    // Compared with the day of the open file, not with the day TodayFilename
    // last remembered: the settings page asks for today's name too, and
    // that must not keep records of a new day in yesterday's file.
    if (m_openMode == JournalMode::PeriodicFile && now.date() != m_fileDay) {
        CloseFile();
        OpenFile();
    }
    return now;
}

void Journal::writeFields(const QVariantList &fields)
{
    // Closed only when the change of day reopened the journal after its mode
    // was set to write no file: the record then goes nowhere, as intended.
    if (!IsOpen())
        return;
    try {
        m_csv.WriteRowValues(fields);
    } catch (KestalError &error) {
        // "Disk full" alone does not say which of the files failed.
        error.record().description = GetResString(7119, Filename(), error.description());
        throw;
    }
}
