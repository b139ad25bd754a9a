#include "MessageList.h"

#include "DataFileError.h"
#include "MessageTextExpander.h"

#include "foundation/CSVFile.h"
#include "foundation/Cp1252.h"
#include "foundation/CustomErr_static.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/PhoneNumberCheck.h"

#include <cstring>

namespace {
QString sourceName()
{
    return ProgramName() + QStringLiteral(".MessageList");
}

// The byte of every character of text in Windows-1252 (the euro sign and
// the typographic quotes of Italian lists among them) appended to out;
// false, with out as it was, when some character has none.
bool appendCodePage(QByteArray &out, QStringView text)
{
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char *p = out.data() + at;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x80) {
            *p++ = char(code);
            continue;
        }
        const int byte = Cp1252::fromUnicode(code);
        if (byte < 0) {
            out.resize(at);
            return false;
        }
        *p++ = char(byte);
    }
    return true;
}

void appendUtf16(QByteArray &out, QStringView text)
{
    const qsizetype at = out.size();
    out.resize(at + text.size() * qsizetype(sizeof(char16_t)));
    std::memcpy(out.data() + at, text.utf16(), size_t(text.size()) * sizeof(char16_t));
}
} // namespace

MessageList MessageList::Load(const QString &file, QChar separator, const QString &defaultText, Log *log,
                              const BetweenLines &betweenLines)
{
    using namespace DataFileError;
    MessageList list;
    list.m_loaded = QDateTime::currentDateTime();
    const MessageTextExpander expander(list.m_loaded);
    qint32 currentLine = 0;
    try {
        bool textMissing = false;
        CSVFile csv;
        const auto onLine = [&](qint32 line, const QList<QStringView> *row) {
            currentLine = line;
            if (betweenLines && line % LinesBetweenCalls == 0)
                betweenLines();
            if (!row)
                return;
            if (row->isEmpty())
                raiseField(MissingField, sourceName(), GetResString(7249, "TelNum"));
            const QStringView destination = row->at(0);
            const QStringView name = row->size() > 1 ? row->at(1) : QStringView();
            QString body = row->size() > 2 ? row->at(2).toString() : QString();
            if (body.isEmpty()) {
                if (!defaultText.isEmpty())
                    body = defaultText;
                else
                    textMissing = true;
            }
            // The reference only matters to a text with a placeholder in it.
            body = expander.Expand(body, body.contains(u'<') ? name.toString() : QString());
            if (destination.isEmpty())
                raiseField(MissingField, sourceName(), GetResString(7250, "TelNum"));
            if (!IsPhoneNumber(destination))
                raiseField(InvalidField, sourceName(), GetResString(7249, "TelNum"));
            if (NumberDigits(destination) > MaxNumberDigits)
                raiseField(InvalidField, sourceName(), GetResString(7252, "TelNum", MaxNumberDigits));
            if (name.size() > MaxNameLength)
                raiseField(InvalidField, sourceName(), GetResString(7251, "Reference", MaxNameLength));
            // Refused here, at its line, rather than at its turn in the send.
            if (!TextFitsMessage(body))
                raiseField(InvalidField, sourceName(), GetResString(7253, "MessageText", MaxTextParts));
            list.append(destination, name, body);
        };
        csv.ParseEachView(file, separator, true, true, false, 0, onLine);
        if (textMissing)
            raiseField(MissingText, sourceName(), GetResString(7249, "MessageText"));
    } catch (const KestalError &error) {
        ReRaise(rewriteLoadError(error.record(), file, currentLine, log));
    }
    return list;
}

void MessageList::append(QStringView destination, QStringView name, QStringView body)
{
    const qsizetype start = m_text.size();
    const QStringView fields[] = {destination, name, body};
    qsizetype starts[3];
    bool wide = false;
    for (int i = 0; i < 3 && !wide; ++i) {
        starts[i] = m_text.size();
        wide = !appendCodePage(m_text, fields[i]);
    }
    if (wide) {
        m_text.resize(start);
        for (int i = 0; i < 3; ++i) {
            starts[i] = m_text.size();
            appendUtf16(m_text, fields[i]);
        }
    }
    m_starts.append(starts[0]);
    m_starts.append(starts[1]);
    m_starts.append(starts[2]);
    m_wide.push_back(wide);
}

QString MessageList::field(qsizetype i, int which) const
{
    const qsizetype index = i * 3 + which;
    const qsizetype start = m_starts.at(index);
    const qsizetype end = index + 1 < m_starts.size() ? m_starts.at(index + 1) : m_text.size();
    const char *bytes = m_text.constData() + start;
    if (m_wide[size_t(i)]) {
        QString text((end - start) / qsizetype(sizeof(char16_t)), Qt::Uninitialized);
        std::memcpy(text.data(), bytes, size_t(end - start));
        return text;
    }
    QString text(end - start, Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype k = 0; k < end - start; ++k)
        *out++ = QChar(Cp1252::toUnicode(uchar(bytes[k])));
    return text;
}

SMSStructPtr MessageList::makeRecord(qsizetype i) const
{
    auto record = SMSStructPtr::create(m_loaded);
    record->SetDestination(destination(i));
    record->SetName(name(i));
    record->SetBody(body(i));
    return record;
}

SMSStructPtr MessageList::at(qsizetype i)
{
    SMSStructPtr &record = m_records[i];
    if (!record)
        record = makeRecord(i);
    return record;
}

void MessageList::release(qsizetype i)
{
    m_records.remove(i);
    if (m_released.size() < m_wide.size())
        m_released.resize(m_wide.size());
    m_released[size_t(i)] = true;
}

QList<SMSStructPtr> MessageList::records() const
{
    QList<SMSStructPtr> all;
    all.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        all.append(makeRecord(i));
    return all;
}

QList<SMSStructPtr> LoadMessageList(const QString &file, QChar separator, const QString &defaultText,
                                    Log *log)
{
    return MessageList::Load(file, separator, defaultText, log).records();
}
