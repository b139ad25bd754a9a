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

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {
// The most memory a load sets aside ahead of need, for each of its two tables.
constexpr qint64 MaxReservedBytes = qint64(512) * 1024 * 1024;

QString sourceName()
{
    return ProgramName() + QStringLiteral(".MessageList");
}

// Where text's characters go in a list: in Windows-1252 (the euro sign and
// the typographic quotes of Italian lists among them), one byte each, when
// every one has a byte there. Returns the bytes written, or -1 when some
// character has none (what was written then is of no use).
qsizetype toCodePage(QStringView text, char *out)
{
    const char16_t *chars = text.utf16();
    const qsizetype size = text.size();
    qsizetype k = 0;
    // Plain ASCII first, in a loop the compiler can widen.
    while (k < size) {
        qsizetype run = k;
        while (run < size && chars[run] < 0x80)
            ++run;
        for (; k < run; ++k)
            out[k] = char(chars[k]);
        if (k == size)
            break;
        const int byte = Cp1252::fromUnicode(chars[k]);
        if (byte < 0)
            return -1;
        out[k++] = char(byte);
    }
    return size;
}
} // namespace

MessageList MessageList::Load(const QString &file, QChar separator, const QString &defaultText, Log *log,
                              const BetweenLines &betweenLines)
{
    using namespace DataFileError;
    MessageList list;
    list.m_loaded = QDateTime::currentDateTime();
    list.m_expander.emplace(list.m_loaded);
    list.m_defaultText = defaultText;
    const MessageTextExpander &expander = *list.m_expander;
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
            QStringView body = row->size() > 2 ? row->at(2) : QStringView();
            const bool takesDefault = body.isEmpty();
            if (takesDefault) {
                if (defaultText.isEmpty())
                    textMissing = true;
                body = defaultText;
            }
            if (destination.isEmpty())
                raiseField(MissingField, sourceName(), GetResString(7250, "TelNum"));
            if (!IsPhoneNumber(destination))
                raiseField(InvalidField, sourceName(), GetResString(7249, "TelNum"));
            if (NumberDigits(destination) > MaxNumberDigits)
                raiseField(InvalidField, sourceName(), GetResString(7252, "TelNum", MaxNumberDigits));
            if (name.size() > MaxNameLength)
                raiseField(InvalidField, sourceName(), GetResString(7251, "Reference", MaxNameLength));
            // Refused here, at its line, rather than at its turn in the send.
            // The placeholders are replaced when the record is made; only a
            // text that might grow beyond the sure length is expanded now (a
            // reference with a "<" of its own may bring more placeholders).
            const qsizetype longest = body.size() + body.count(u'<') * expander.longestValue(name.size());
            if ((longest > AlwaysFitsLength || name.contains(u'<')) &&
                !TextFitsMessage(expander.Expand(body, std::optional<QStringView>(name))))
                raiseField(InvalidField, sourceName(), GetResString(7253, "MessageText", MaxTextParts));
            list.append(destination, name, takesDefault ? QStringView() : body, takesDefault);
        };
        // Room for what the file can bring, reserved untouched (the system
        // gives a page only when it is written): the list is never copied
        // while it grows, which would hold it twice.
        const qsizetype room = qsizetype(std::clamp<qint64>(QFileInfo(file).size(), 0, MaxReservedBytes / 2));
        list.m_text.resize(room * 2);
        list.m_starts.reserve(room / 4);
        csv.ParseEachView(file, separator, true, true, false, 0, onLine);
        if (textMissing)
            raiseField(MissingText, sourceName(), GetResString(7249, "MessageText"));
    } catch (const KestalError &error) {
        ReRaise(rewriteLoadError(error.record(), file, currentLine, log));
    }
    return list;
}

char *MessageList::reserveText(qsizetype bytes)
{
    // Doubling; the system gives a large buffer's pages only as they are
    // written.
    if (m_text.size() - m_textSize < bytes)
        m_text.resize(std::max(m_text.size() * 2, m_textSize + std::max<qsizetype>(bytes, 4096)));
    return m_text.data() + m_textSize;
}

void MessageList::append(QStringView destination, QStringView name, QStringView body, bool takesDefault)
{
    const QStringView fields[] = {destination, name, body};
    qsizetype total = 0;
    for (const QStringView field : fields)
        total += field.size();
    char *out = reserveText(total * qsizetype(sizeof(char16_t)));
    qsizetype starts[3];
    qsizetype at = m_textSize;
    bool wide = false;
    for (int i = 0; i < 3 && !wide; ++i) {
        starts[i] = at;
        const qsizetype written = toCodePage(fields[i], out + (at - m_textSize));
        wide = written < 0;
        at += written;
    }
    if (wide) {
        at = m_textSize;
        for (int i = 0; i < 3; ++i) {
            starts[i] = at;
            const qsizetype bytes = fields[i].size() * qsizetype(sizeof(char16_t));
            std::memcpy(out + (at - m_textSize), fields[i].utf16(), size_t(bytes));
            at += bytes;
        }
    }
    m_textSize = at;
    m_starts.append(starts[0]);
    m_starts.append(starts[1]);
    m_starts.append(starts[2]);
    m_wide.push_back(wide);
    m_takesDefault.push_back(takesDefault);
}

QString MessageList::field(qsizetype i, int which) const
{
    const qsizetype index = i * 3 + which;
    const qsizetype start = m_starts.at(index);
    const qsizetype end = index + 1 < m_starts.size() ? m_starts.at(index + 1) : m_textSize;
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

QString MessageList::body(qsizetype i) const
{
    const QString text = m_takesDefault[size_t(i)] ? m_defaultText : field(i, 2);
    return m_expander->Expand(text, name(i));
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
