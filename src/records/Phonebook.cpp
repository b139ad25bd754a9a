/*
 * Keeps a list of name/number pairs with two indexes of positions into it, one by the stored
 * number and one by the number with the international prefix. File and SIM loading both go through
 * AddOrUpdatePhonebookEntry, which extends the list and the indexes together. Removing a source
 * shifts positions, so the first index is rebuilt at once and the second at the next lookup.
 * Reloading removes a source before loading it again under the current settings. File errors are
 * reworded with their context and raised again.
 */
#include "Phonebook.h"

#include "DataFileError.h"
#include "Journal.h"
#include "Settings.h"

#include "foundation/CSVFile.h"
#include "foundation/CustomErr_static.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/Log.h"
#include "foundation/PhoneNumberCheck.h"

namespace {
constexpr qint32 MessageListLines = 500;

QString sourceName()
{
    return ProgramName() + QStringLiteral(".Phonebook");
}

// QChar::isDigit would also accept the digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
} // namespace

// The settings are held by reference: they must outlive the phonebook, and a change to them counts
// from the next call that reads them.
Phonebook::Phonebook(const Settings &settings, Log *log) : m_settings(settings), m_log(log)
{}

bool Phonebook::AddOrUpdatePhonebookEntry(qint32 source, const QString &name, const QString &number)
{
    const auto found = m_positions.constFind(number);
    if (found != m_positions.cend()) {
        // An empty name leaves the known one in place, and Source stays that of the first bringer.
        if (!name.isEmpty())
            m_entries[*found].Name = name;
        return false;
    }
    // The size before the append is the position the new entry will get, so the append has to come
    // last.
    m_positions.insert(number, m_entries.size());
    // The prefix the index was built for is used, not the current setting, so one index never
    // mixes two prefixes.
    if (m_prefixedValid) {
        // An earlier entry giving the same prefixed number stays the one found.
        const QString prefixed = AddIntlPrefix(number, m_prefixedFor);
        if (!m_prefixedPositions.contains(prefixed))
            m_prefixedPositions.insert(prefixed, m_entries.size());
    }
    m_entries.append({name, number, source});
    return true;
}

// An entry goes with the source that first brought it, even when another source has since renamed
// it.
void Phonebook::RemovePhonebookSource(qint32 source)
{
    if (m_entries.removeIf([source](const PhonebookEntry &entry) { return entry.Source == source; }) == 0)
        return;
    // Removal closes the gaps: with the first of three entries gone, old position 2 becomes 1, so
    // stored positions are stale.
    m_positions.clear();
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        m_positions.insert(m_entries.at(i).Number, i);
    m_prefixedValid = false;
    m_prefixedPositions.clear();
}

void Phonebook::LoadPhonebookFile(const QString &file, QChar separator, qint32 source, qint32 maxLines)
{
    using namespace DataFileError;
    // Declared outside the try so that the handler can name the line; it stays 0 when the failure
    // comes before any line is read.
    qint32 currentLine = 0;
    try {
        CSVFile csv;
        csv.ParseEach(file, separator, true, true, false, maxLines, [&](qint32 line, const QStringList *row) {
            currentLine = line;
            // A line without a row only moves the line number on.
            if (!row)
                return;
            // The checks come before the add, so a bad row leaves no entry behind.
            if (row->isEmpty())
                raiseField(MissingField, sourceName(), GetResString(7249, "TelNum"));
            const QString &number = row->at(0);
            const QString name = row->size() > 1 ? row->at(1) : QString();
            if (number.isEmpty())
                raiseField(InvalidField, sourceName(), GetResString(7250, "TelNum"));
            if (!IsPhoneNumber(number))
                raiseField(InvalidField, sourceName(), GetResString(7249, "TelNum"));
            if (NumberDigits(number) > MaxNumberDigits)
                raiseField(InvalidField, sourceName(), GetResString(7252, "TelNum", MaxNumberDigits));
            if (name.size() > MaxNameLength)
                raiseField(InvalidField, sourceName(), GetResString(7251, "Reference", MaxNameLength));
            AddOrUpdatePhonebookEntry(source, name, number);
        });
    } catch (const KestalError &error) {
        ReRaise(rewriteLoadError(error.record(), file, currentLine, m_log));
    }
}

void Phonebook::SavePhonebookSource(const QString &file, QChar separator, qint32 source) const
{
    try {
        CSVFile csv;
        csv.OpenFile(file, separator, false, Journal::DateFormat(), -1, false);
        for (const PhonebookEntry &entry : m_entries) {
            if (entry.Source == source)
                csv.WriteRow(entry.Number, entry.Name);
        }
        // Reached only when all rows were written; an exception on the way skips the commit.
        csv.CommitFile();
    } catch (const KestalError &error) {
        // The log gets the record as it was raised, while the caller gets the description with the
        // file name in front.
        if (m_log)
            m_log->PrintErr(error.record());
        ErrorRecord rewritten = error.record();
        rewritten.description =
            GetResString(7244, file) + QStringLiteral("\r\n\r\n- ") + rewritten.description;
        ReRaise(rewritten);
    }
}

bool Phonebook::SourceConfigured(qint32 source) const
{
    switch (source) {
    case PhonebookEntry::Sim:
        return m_settings.PhonebookFromSim;
    case PhonebookEntry::PhonebookFile:
        return !m_settings.PhonebookFilename.isEmpty();
    case PhonebookEntry::MessageList:
        return !m_settings.ListFilename.isEmpty();
    case PhonebookEntry::Recent:
        return FileExists(m_settings.RecentFilename);
    default:
        return false;
    }
}

void Phonebook::ReloadSource(qint32 source, const std::function<QList<SimPhonebookEntry>()> &readSim)
{
    // Returning before the removal means that a source switched off in the settings keeps the
    // entries it already has.
    if (!SourceConfigured(source))
        return;
    const QChar separator = m_settings.CsvSeparator;
    switch (source) {
    case PhonebookEntry::Sim:
        RemovePhonebookSource(source);
        // Without a reader the SIM entries are just removed. They are also gone already if readSim
        // throws.
        if (readSim) {
            for (const SimPhonebookEntry &item : readSim())
                AddOrUpdatePhonebookEntry(source, item.Name, item.Number);
        }
        break;
    case PhonebookEntry::PhonebookFile:
        RemovePhonebookSource(source);
        LoadPhonebookFile(m_settings.PhonebookFilename, separator, source, 0);
        break;
    case PhonebookEntry::MessageList:
        RemovePhonebookSource(source);
        LoadPhonebookFile(m_settings.ListFilename, separator, source, MessageListLines);
        break;
    case PhonebookEntry::Recent:
        RemovePhonebookSource(source);
        LoadPhonebookFile(m_settings.RecentFilename, separator, source, 0);
        break;
    default:
        break;
    }
}

void Phonebook::SaveRecent() const
{
    SavePhonebookSource(m_settings.RecentFilename, m_settings.CsvSeparator, PhonebookEntry::Recent);
}

// Lookups are const but may rebuild the index here through mutable members, so threads sharing a
// phonebook need a lock even for lookups.
void Phonebook::updatePrefixedPositions() const
{
    if (m_prefixedValid && m_prefixedFor == m_settings.IntlPrefix)
        return;
    m_prefixedFor = m_settings.IntlPrefix;
    m_prefixedPositions.clear();
    m_prefixedPositions.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const QString prefixed = AddIntlPrefix(m_entries.at(i).Number, m_prefixedFor);
        // Going upwards and skipping known keys keeps the lowest position. With prefix "+39",
        // "347111" and "+39347111" give the same key, and the earlier entry holds it.
        if (!m_prefixedPositions.contains(prefixed))
            m_prefixedPositions.insert(prefixed, i);
    }
    m_prefixedValid = true;
}

QString Phonebook::LookupName(const QString &number) const
{
    // The first entry in phonebook order whose number matches either way.
    updatePrefixedPositions();
    // 0 is a valid position, so -1 stands for not found.
    const qsizetype exact = m_positions.value(number, -1);
    const qsizetype prefixed = m_prefixedPositions.value(number, -1);
    if (exact < 0 && prefixed < 0)
        return QString();
    // The lower position wins when both match: exact 5 and prefixed 2 give entry 2. If that entry
    // has no name the result is empty, even when the other one has a name.
    const qsizetype first = exact < 0 ? prefixed : prefixed < 0 ? exact : qMin(exact, prefixed);
    return m_entries.at(first).Name;
}

QString Phonebook::DescribeRecipient(const QString &number) const
{
    const QString name = LookupName(number);
    return name.isEmpty() ? number : name + QStringLiteral(", ") + number;
}

QStringList Phonebook::RecipientBoxItems() const
{
    QStringList items;
    items.reserve(m_entries.size());
    for (const PhonebookEntry &entry : m_entries)
        items.append(entry.Name.isEmpty() ? entry.Number : entry.Name + QStringLiteral(", ") + entry.Number);
    return items;
}

PhonebookEntry ParseRecipient(const QString &text)
{
    const qsizetype comma = text.indexOf(u',');
    // The comma test comes first, so back() is never called on an empty text. "Anna, 347111" is
    // split; "Anna, 347111 " ends in a space and is taken whole as the number.
    if (comma >= 0 && comma < text.size() - 1 && isAsciiDigit(text.back()))
        return {text.left(comma).trimmed(), text.mid(comma + 1).trimmed(), 0};
    return {QString(), text.trimmed(), 0};
}

QString AddIntlPrefix(const QString &number, const QString &intlPrefix)
{
    // With prefix "+39", "347111" becomes "+39347111", while a number already starting with "+" is
    // returned as it is.
    if (number.startsWith(u'+') || intlPrefix == QStringLiteral("+"))
        return number;
    return intlPrefix + number;
}
