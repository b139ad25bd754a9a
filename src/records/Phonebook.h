#pragma once

#include "PhonebookEntry.h"

#include "telvrax/SimPhonebookEntry.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Log;
class Settings;

// The program's phonebook: name/number pairs from the SIM, a phonebook file,
// the current message list and the recently used numbers, in insertion
// order. A number occurs once (exact comparison): the first source that
// brings it owns the entry, later sources only update its name.
//
// Phonebook and message-list files are CSV files without a header: number
// ("TelNum", required, a phone number of at most 20 digits), name
// ("Reference", optional, at most 30 characters), further columns ignored;
// lines starting with "#" and empty
// lines are skipped but counted in line numbers.
class Phonebook
{
public:
    // log, when given, receives every loading or saving failure.
    explicit Phonebook(const Settings &settings, Log *log = nullptr);

    const QList<PhonebookEntry> &Entries() const { return m_entries; }

    // Updates the name of the entry holding number (when name is not empty)
    // and returns false, or appends a new entry and returns true.
    bool AddOrUpdatePhonebookEntry(qint32 source, const QString &name, const QString &number);
    void RemovePhonebookSource(qint32 source);

    // Adds the entries of a file (at most maxLines lines; 0 reads all). Stops
    // at the first bad line, keeping the entries added before it, and raises:
    // 1001/1002 with 7247 (file and line) and the field text, 53 with 7245,
    // 76 with 7246, anything else (321 for bad CSV) with 7242.
    void LoadPhonebookFile(const QString &file, QChar separator, qint32 source, qint32 maxLines);
    // Replaces file with one "number;name" line per entry of source, quoting
    // only where the separator needs it. The old file stays until the new one
    // is complete. A failure raises with 7244 and the reason.
    void SavePhonebookSource(const QString &file, QChar separator, qint32 source) const;

    // Whether a source has something to load under the current settings:
    // SIM when PhonebookFromSim, file and list when their file name is set,
    // recent numbers when RecentFilename exists.
    bool SourceConfigured(qint32 source) const;
    // Removes a source and loads it again as the settings say: the phonebook
    // file, the first 500 lines of the message list, the recent-numbers file,
    // or for the SIM the entries readSim returns (in their order). Does
    // nothing for a source that is not configured. Errors as LoadPhonebookFile
    // (the SIM's own errors pass through).
    void ReloadSource(qint32 source, const std::function<QList<SimPhonebookEntry>()> &readSim = {});
    // Writes the recent numbers to RecentFilename.
    void SaveRecent() const;

    // The name of the first entry whose number, as stored or with the
    // international prefix added, equals number; "" when none.
    QString LookupName(const QString &number) const;
    // name + ", " + number, or the number alone when it has no name.
    QString DescribeRecipient(const QString &number) const;
    // The recipient box items, in phonebook order: name + ", " + number, or
    // the number alone.
    QStringList RecipientBoxItems() const;

private:
    // Rebuilds m_prefixedPositions when the entries or the prefix changed.
    void updatePrefixedPositions() const;

    const Settings &m_settings;
    Log *m_log = nullptr;
    QList<PhonebookEntry> m_entries;
    // Number -> position in m_entries, so loading a large file stays linear.
    QHash<QString, qsizetype> m_positions;
    // Number with the international prefix added -> the first position that
    // gives it, for LookupName, which every sent and received message asks;
    // built for m_prefixedFor, invalid when m_prefixedValid is false.
    mutable QHash<QString, qsizetype> m_prefixedPositions;
    mutable QString m_prefixedFor;
    mutable bool m_prefixedValid = false;
};

// A recipient box text: "name, number" when the text has a comma and ends in
// a digit (split at the first comma, both parts trimmed); otherwise no name
// and the whole text trimmed as the number. Source is 0.
PhonebookEntry ParseRecipient(const QString &text);

// number with intlPrefix in front, unless number starts with "+" or the
// prefix is exactly "+" (an empty prefix changes nothing).
QString AddIntlPrefix(const QString &number, const QString &intlPrefix);
