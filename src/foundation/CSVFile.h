#pragma once

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QFileDevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

// Reads a whole delimiter-separated file into rows, or appends rows to one.
// Every data file of the program goes through it: the journals, phonebooks,
// message lists and the recent-numbers file.
//
// Reading accepts UTF-8 with or without a byte-order mark, Windows-1252 and
// UTF-16 with a byte-order mark, and LF, CR LF or CR alone (old Mac files) as
// line ends. Only a regular file is read (not a FIFO, not a device, not a
// link to one), and no line may be longer than MaxLineBytes. Without a mark the
// first line that is not plain ASCII decides: valid UTF-8 makes the file
// UTF-8, anything else Windows-1252 (a later line of a UTF-8 file that is not
// valid UTF-8, as in a file appended to by different programs, is read as
// Windows-1252 on its own). Writing is UTF-8 without a mark, lines ended by
// CR LF. Lines are counted in 32 bits.
//
// Failures are raised as KestalError; see Parse and WriteRow.
class CSVFile
{
public:
    // One entry per line read: the row, or nothing for a line that was
    // skipped (blank, comment) or, with errors ignored, failed to parse.
    using Entry = std::optional<QStringList>;
    // Called for every line in file order with its number (from 1) and its
    // row, or nullptr where Parse would store an empty entry.
    using LineHandler = std::function<void(qint32 lineNumber, const QStringList *row)>;
    // The same with the row's fields as views, valid during the call only.
    using ViewHandler = std::function<void(qint32 lineNumber, const QList<QStringView> *row)>;

    // The longest line read, in bytes of the file: far beyond any row the
    // program reads (a text of 255 message parts is under 160 KB in any
    // encoding), and small enough that a file without line ends cannot take
    // all memory.
    static constexpr qsizetype MaxLineBytes = 4 * 1024 * 1024;

    CSVFile() = default;
    ~CSVFile(); // CloseFile()
    CSVFile(const CSVFile &) = delete;
    CSVFile &operator=(const CSVFile &) = delete;

    // The file last given to Parse or OpenFile.
    QString Filename() const { return m_filename; }
    // A file is open for writing.
    bool IsOpen() const { return m_writer != nullptr; }
    // "<program>.CSVFile".
    static QString SourceName();

    // Reads filename (at most maxRows lines; 0 reads all). A line is skipped
    // when it is empty and ignoreBlankRows is set, or starts with "#" and
    // ignoreComments is set. Errors: opening fails -> number unchanged,
    // description "Error reading file <name>:" CR LF + the reason (75 "... (not
    // a regular file)" for anything but a regular file); a bad line n -> 1002
    // becomes 321, description "Error at line n." + n + " of file <name>:"
    // CR LF "Bad CSV format: " + the reason, unless ignoreErrors is set (the
    // line then gives an empty entry). A line over MaxLineBytes is such a bad
    // line ("Line longer than ... bytes"), ignoreErrors or not: the reading
    // stops there.
    QList<Entry> Parse(const QString &filename, QChar separator, bool ignoreBlankRows, bool ignoreComments,
                       bool ignoreErrors, qint32 maxRows = 0);
    // The same reading, handing each line over as soon as it is read, so a
    // large file is never held in memory twice. An error raised by onLine
    // passes through unchanged and ends the reading.
    void ParseEach(const QString &filename, QChar separator, bool ignoreBlankRows, bool ignoreComments,
                   bool ignoreErrors, qint32 maxRows, const LineHandler &onLine);
    // The same reading without a copy of each field, for a reader that
    // keeps only part of what it is given.
    void ParseEachView(const QString &filename, QChar separator, bool ignoreBlankRows, bool ignoreComments,
                       bool ignoreErrors, qint32 maxRows, const ViewHandler &onLine);

    // Opens filename for writing: appending (created when missing) when
    // doAppend is set, otherwise replacing it; a replaced file changes only
    // when the new content is complete (CloseFile / CommitFile). bufferSize 1
    // hands every row to the system as it is written; any other value
    // buffers. dateFormat uses the letters y m d h n s ("yyyy/mm/dd hh:nn:ss",
    // n = minutes) with "/" and ":" as the date and time separators. Raises
    // 76 (folder missing), 70 (permission denied) or 75 (other failures).
    void OpenFile(const QString &filename, QChar separator, bool quoteStringFields, const QString &dateFormat,
                  int bufferSize, bool doAppend);
    // Closes the write file, ignoring every failure; IsOpen becomes false.
    void CloseFile();
    // Closes like CloseFile but raises when the data did not reach the file
    // (61 disk full, 57 other write failures); a replaced file then keeps its
    // old content.
    void CommitFile();

    // Writes one line from any number of values (see FieldText). A failed
    // write raises 61 or 57; an appended file loses the part of the line that
    // got through, so earlier lines stay intact (also those another writer
    // appended to the same file meanwhile) and no half line remains.
    template <typename... Values> void WriteRow(const Values &...values)
    {
        WriteRowValues(QVariantList{QVariant(values)...});
    }
    void WriteRowValues(const QVariantList &values);

    // The text of one value before quoting: "" for an invalid or empty value,
    // integers in plain decimal, booleans "True"/"False", floating point with
    // "." and up to 15 significant digits, dates with dateFormat, strings
    // unchanged.
    static QString FieldText(const QVariant &value, const QString &dateFormat);
    // dateTime written with a dateFormat as OpenFile describes it.
    static QString FormatDate(const QDateTime &dateTime, const QString &dateFormat);

private:
    void writeOut(const QByteArray &bytes);
    void writePending();
    bool finish();

    QString m_filename;
    QChar m_separator = u';';
    bool m_quoteStringFields = false;
    QString m_dateFormat;
    bool m_immediate = false;
    bool m_writeFailed = false;
    QByteArray m_pending;
    QString m_line; // the row being written, its capacity kept
    std::unique_ptr<QFileDevice> m_writer;
};
