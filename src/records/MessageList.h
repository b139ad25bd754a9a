#pragma once

#include "MessageTextExpander.h"
#include "SMSStruct.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

class Log;

// A message list is a phonebook file whose third column ("MessageText") may
// give each recipient a text of its own. Loading gives one recipient per
// line, in file order: Destination from column 1, Name from column 2, Body
// the line's text or defaultText, with placeholders expanded (the line's
// Reference replaces "<Reference>"). Lines start counting at 1, comments and
// blank lines included.
//
// Failures, the number unchanged and the description naming the file:
// 1001 / 1002 at a line (no field or an empty number 1001; an invalid number,
// a number of more than 20 digits, a name over 30 characters or a text that
// needs more than 255 message parts 1002) with 7247 and the field text; 49901
// after the last line when some line had no text and defaultText is empty;
// 53 / 76 for a missing file or folder; 321 for bad CSV. Every failure is
// logged when a log is given.
//
// The loaded list keeps its texts packed (one byte a character, Windows-1252,
// where a line allows it), as they were written, and makes a line's SMSStruct,
// placeholders replaced, only when it is asked for: a list of a million
// recipients would otherwise hold a million records.
class MessageList
{
public:
    // Called every LinesBetweenCalls lines while a list loads, so the caller
    // can handle its events (a large list takes seconds).
    using BetweenLines = std::function<void()>;
    static constexpr qint32 LinesBetweenCalls = 16384;

    static MessageList Load(const QString &file, QChar separator, const QString &defaultText,
                            Log *log = nullptr, const BetweenLines &betweenLines = {});

    qsizetype size() const { return qsizetype(m_wide.size()); }
    bool isEmpty() const { return m_wide.empty(); }
    QString destination(qsizetype i) const { return field(i, 0); }
    QString name(qsizetype i) const { return field(i, 1); }
    // The text with its placeholders replaced (as they were when the list
    // was loaded).
    QString body(qsizetype i) const;

    // The record of recipient i (Timestamp and LastUpdate the time of the
    // load), made at the first call and the same object at every later one,
    // until release(i).
    SMSStructPtr at(qsizetype i);
    // Forgets the record of recipient i (a later at(i) makes a new one) and
    // marks it released.
    void release(qsizetype i);
    bool isReleased(qsizetype i) const { return m_released.size() > size_t(i) && m_released[size_t(i)]; }
    // A new record for every recipient, in order.
    QList<SMSStructPtr> records() const;

private:
    // Room for bytes more at the end of the used text.
    char *reserveText(qsizetype bytes);
    void append(QStringView destination, QStringView name, QStringView body, bool takesDefault);
    QString field(qsizetype i, int which) const;
    SMSStructPtr makeRecord(qsizetype i) const;

    QDateTime m_loaded;
    // Every field, one after the other: Windows-1252 bytes, or UTF-16 code
    // units for a recipient with a character beyond it (m_wide). Its size is
    // its room; m_textSize bytes are used.
    QByteArray m_text;
    qsizetype m_textSize = 0;
    // Where each recipient's destination, name and body start in m_text; the
    // next start (or the end) ends each.
    QList<qsizetype> m_starts;
    std::vector<bool> m_wide;
    // The line had no text: its body is m_defaultText, not stored with it.
    std::vector<bool> m_takesDefault;
    QString m_defaultText;
    // The date and time the placeholders stand for: those of the load.
    std::optional<MessageTextExpander> m_expander;
    std::vector<bool> m_released;
    QHash<qsizetype, SMSStructPtr> m_records;
};

// MessageList::Load(...).records().
QList<SMSStructPtr> LoadMessageList(const QString &file, QChar separator, const QString &defaultText,
                                    Log *log = nullptr);
