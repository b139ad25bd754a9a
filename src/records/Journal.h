#pragma once

#include "Settings.h"

#include "foundation/CSVFile.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <functional>

// Every CR LF becomes LF, then every LF and every lone CR the five
// characters "<CR>", so a journalled text never spans two lines.
QString EscapeLineBreaks(const QString &text);

// One CSV journal: a daily file (prefix + "yyyy.mm.dd.csv" in a folder) or one
// fixed file, chosen by the journal's mode setting (2 daily, 3 fixed; 0 and 1
// write nothing). Records are appended one line each, without a header, and
// each line is handed to the system as it is written, so a crash right after
// a record loses nothing; a failed write reaches the caller as KestalError
// (its description naming the file) and leaves the lines written before it
// untouched. In daily mode the first record of a new day closes yesterday's
// file and goes into today's.
//
// TxJournal, RxJournal and IcJournal differ only in the settings they read
// and their record layouts. The mode is taken when the journal opens; a
// change in the settings takes effect at the next open.
class Journal
{
public:
    using Clock = std::function<QDateTime()>;
    // The date pattern of every date-time field.
    static QString DateFormat();
    // The clock of a journal given none: the local date and time of utcNow
    // (default QDateTime::currentDateTimeUtc), carrying its offset from UTC.
    // The offset is looked up again only when the UTC minute changes (zones
    // change offsets at whole minutes): QDateTime::currentDateTime() has the
    // C library look at the time-zone file at every call, which cost more
    // than writing the record.
    static Clock SystemClock(Clock utcNow = {});

    virtual ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    // The path of the file last opened ("" before the first open).
    QString Filename() const { return m_csv.Filename(); }
    bool IsOpen() const { return m_csv.IsOpen(); }
    // Opens the journal as the settings say; nothing in modes 0 and 1. In
    // daily mode the file-name setting becomes today's file. Raises the file
    // system's error (76 folder missing, 70, 75).
    void OpenFile();
    void CloseFile();
    // folder + "/" + prefix + today as "yyyy.MM.dd" + ".csv"; remembers today.
    QString TodayFilename();

protected:
    // Which settings a journal reads.
    struct Role
    {
        JournalMode Settings::*mode;
        QString Settings::*filename;
        QString Settings::*folder;
        QString prefix;
    };

    Journal(Settings &settings, Role role, Clock clock);

    // Changes to today's file when the day changed since the file was
    // opened (daily mode); returns the time of writing for the record.
    QDateTime beginRecord();
    void writeFields(const QVariantList &fields);

private:
    Settings &m_settings;
    Role m_role;
    Clock m_clock;
    CSVFile m_csv;
    QDate m_day;     // remembered by TodayFilename
    QDate m_fileDay; // the day of the open daily file
    JournalMode m_openMode = JournalMode::Ignore;
};
