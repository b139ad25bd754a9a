#include "MessageList.h"

#include "DataFileError.h"
#include "MessageTextExpander.h"

#include "foundation/CSVFile.h"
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

bool fitsLatin1(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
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
        csv.ParseEach(file, separator, true, true, false, 0, [&](qint32 line, const QStringList *row) {
            currentLine = line;
            if (betweenLines && line % LinesBetweenCalls == 0)
                betweenLines();
            if (!row)
                return;
            if (row->isEmpty())
                raiseField(MissingField, sourceName(), GetResString(7249, "TelNum"));
            const QString &destination = row->at(0);
            const QString name = row->size() > 1 ? row->at(1) : QString();
            QString body = row->size() > 2 ? row->at(2) : QString();
            if (body.isEmpty()) {
                if (!defaultText.isEmpty())
                    body = defaultText;
                else
                    textMissing = true;
            }
            body = expander.Expand(body, name);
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
        });
        if (textMissing)
            raiseField(MissingText, sourceName(), GetResString(7249, "MessageText"));
    } catch (const KestalError &error) {
        ReRaise(rewriteLoadError(error.record(), file, currentLine, log));
    }
    return list;
}

void MessageList::append(QStringView destination, QStringView name, QStringView body)
{
    const bool wide = !fitsLatin1(destination) || !fitsLatin1(name) || !fitsLatin1(body);
    for (const QStringView text : {destination, name, body}) {
        m_starts.append(m_text.size());
        const qsizetype at = m_text.size();
        if (wide) {
            m_text.resize(at + text.size() * qsizetype(sizeof(char16_t)));
            std::memcpy(m_text.data() + at, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        } else {
            m_text.resize(at + text.size());
            char *out = m_text.data() + at;
            for (const QChar c : text)
                *out++ = char(c.unicode());
        }
    }
    m_wide.push_back(wide);
}

QString MessageList::field(qsizetype i, int which) const
{
    const qsizetype index = i * 3 + which;
    const qsizetype start = m_starts.at(index);
    const qsizetype end = index + 1 < m_starts.size() ? m_starts.at(index + 1) : m_text.size();
    const char *bytes = m_text.constData() + start;
    if (!m_wide[size_t(i)])
        return QString::fromLatin1(bytes, end - start);
    QString text((end - start) / qsizetype(sizeof(char16_t)), Qt::Uninitialized);
    std::memcpy(text.data(), bytes, size_t(end - start));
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
