#pragma once

#include "ErrorRecord.h"
#include "ValueText.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

// The program's diagnostic log: one text file in the log folder, rotated to
// ".bak" once per calendar day, with a header describing the program and the
// machine. Lines are "hh:nn:ss", two blanks, an optional task tag column,
// indentation and items separated by two blanks, ended by CR LF.
//
// An ordinary object (the application context owns the program's one; tests
// make their own). While no file is open every write returns without effect.
// Each line is handed to the operating system as soon as it is written, so a
// crash of the program loses nothing; error and warning entries and Flush()
// also force it to the disk.
class Log
{
public:
    using Clock = std::function<QDateTime()>;

    Log();
    explicit Log(Clock clock); // clock gives "now" (time stamps, the header date, rotation)
    ~Log();                    // CloseLog()
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;

    void SetClock(Clock clock);

    bool IsOpened() const { return m_isOpened; }
    // Opens folder + "/" + filename, or folder + "/Vardeck.log" when filename
    // is empty; appends to a file written today, moves an older one to
    // path + ".bak". Raises KestalError (76 when the folder does not exist,
    // 75 for other open, rename or delete failures).
    void OpenLog(const QString &folder, const QString &filename = QString());
    // Separator line, "GOODBYE!", close. Ignores every failure.
    void CloseLog();
    QString Filename() const { return m_filename; }

    QString TaskID() const { return m_taskId; }
    void SetTaskID(const QString &taskId) { m_taskId = taskId; }
    bool Millis() const { return m_millis; }
    void SetMillis(bool millis) { m_millis = millis; }
    // Marker column width for "[!!!]" / "[ ! ]" (6 by default).
    void SetHeaderSpacing(int width);

    // One line; each item is written in its text form (ValueToText), its
    // control characters shown by name (EscapeControlChars). No items:
    // the time stamp and two blanks only (a separator). A failing write raises
    // KestalError 57.
    template <typename... Items> void PrintLog(const Items &...items)
    {
        PrintLogItems(QStringList{ValueToText(items)...});
    }
    void PrintLogItems(const QStringList &items);

    // Error entry with the record's text form (ErrToString), a separator, Flush.
    void PrintErr(const ErrorRecord &error);
    // Same from three values; number 0 writes "Error" without a number.
    void PrintAppErr(qint32 number, const QString &source, const QString &description);
    // Warning entry: "WARNING", " from " + source when given, ": " + message.
    void PrintWarning(const QString &message, const QString &source = QString());
    // Forces what was written to the disk.
    void Flush();

    void Indent(int levels = 1);   // level stays within 0..10
    void Unindent(int levels = 1); // level stays within 0..10
    int IndentLevel() const { return m_indentLevel; }

private:
    QString timeStamp(const QDateTime &now) const;
    QString marker(const QString &mark) const;
    void writeRaw(const QString &text);
    void writeMarkedEntry(const QString &mark, const QString &text);
    void openFile(const QString &path, bool append);
    void writeHeader();

    Clock m_clock;
    QFile m_file;
    QString m_folder;
    QString m_filename;
    bool m_isOpened = false;
    int m_indentLevel = 0;
    int m_markerWidth = 6;
    QString m_taskId;
    bool m_millis = false;
};
