#include "SettingsFile.h"

#include "KestalError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStringDecoder>

#include <utility>

namespace {

constexpr qint32 ErrInvalidArgument = 5;
constexpr qint32 ErrFileAccess = 75;

QString errorSource()
{
    return QStringLiteral("SettingsStore");
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool isEscapedCharacter(QChar c)
{
    // Control characters would break the line or vanish in an editor; the line and paragraph separators are
    // taken for line breaks by some tools.
    return c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029);
}

QString hexEscape(char16_t code)
{
    if (code <= 0xFF)
        return QStringLiteral("\\x%1").arg(uint(code), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(uint(code), 4, 16, QLatin1Char('0'));
}

bool isQuotedForm(QStringView text)
{
    return text.size() >= 2 && text.front() == u'"' && text.back() == u'"';
}

bool needsQuoting(const QString &value)
{
    if (value.isEmpty())
        return false;
    if (isBlank(value.front()) || isBlank(value.back()) || isQuotedForm(value))
        return true;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (isEscapedCharacter(c))
            return true;
        // A lone surrogate would not survive the UTF-8 file.
        if (c.isHighSurrogate() && (i + 1 == value.size() || !value[i + 1].isLowSurrogate()))
            return true;
        if (c.isHighSurrogate())
            ++i;
        else if (c.isLowSurrogate())
            return true;
    }
    return false;
}

QString encodeValue(const QString &value)
{
    if (!needsQuoting(value))
        return value;
    QString out;
    out.reserve(value.size() + 8);
    out += u'"';
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'"')
            out += u"\\\"";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\r')
            out += u"\\r";
        else if (c == u'\t')
            out += u"\\t";
        else if (isEscapedCharacter(c))
            out += hexEscape(c.unicode());
        else if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            out += c;
            out += value[++i];
        } else if (c.isSurrogate())
            out += hexEscape(c.unicode());
        else
            out += c;
    }
    out += u'"';
    return out;
}

// Reads exactly `digits` hex digits at text[pos]; -1 when they are not there.
int readHex(QStringView text, qsizetype pos, int digits)
{
    if (pos + digits > text.size())
        return -1;
    int code = 0;
    for (qsizetype i = pos; i < pos + digits; ++i) {
        const char16_t c = text[i].unicode();
        int value = -1;
        if (c >= u'0' && c <= u'9')
            value = c - u'0';
        else if (c >= u'a' && c <= u'f')
            value = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            value = c - u'A' + 10;
        if (value < 0)
            return -1;
        code = code * 16 + value;
    }
    return code;
}

QString unescape(QStringView body)
{
    QString out;
    out.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c != u'\\' || i + 1 == body.size()) {
            out += c;
            continue;
        }
        const QChar next = body[i + 1];
        int code = -1;
        qsizetype consumed = 1;
        switch (next.unicode()) {
        case u'\\':
            code = u'\\';
            break;
        case u'"':
            code = u'"';
            break;
        case u'n':
            code = u'\n';
            break;
        case u'r':
            code = u'\r';
            break;
        case u't':
            code = u'\t';
            break;
        case u'x':
            code = readHex(body, i + 2, 2);
            consumed = 3;
            break;
        case u'u':
            code = readHex(body, i + 2, 4);
            consumed = 5;
            break;
        default:
            break;
        }
        if (code < 0) {
            // Not an escape we know: a hand-typed backslash stays as it is.
            out += c;
            continue;
        }
        out += QChar(char16_t(code));
        i += consumed;
    }
    return out;
}

QString decodeValue(QStringView afterEquals)
{
    const QStringView text = trimBlanks(afterEquals);
    if (isQuotedForm(text))
        return unescape(text.mid(1, text.size() - 2));
    return text.toString();
}

bool isValidName(const QString &name, bool isKey)
{
    if (name.isEmpty() || trimBlanks(name).size() != name.size())
        return false;
    for (const QChar c : name) {
        if (isEscapedCharacter(c) || c.isSurrogate())
            return false;
        if (isKey ? c == u'=' : c == u']')
            return false;
    }
    const QChar first = name.front();
    return !(isKey && (first == u'[' || first == u';' || first == u'#'));
}

void checkNames(const QString &section, const QString *key)
{
    if (!isValidName(section, false))
        raiseError(ErrInvalidArgument, errorSource(),
                   QStringLiteral("Invalid settings section <%1>").arg(section));
    if (key && !isValidName(*key, true))
        raiseError(ErrInvalidArgument, errorSource(), QStringLiteral("Invalid settings key <%1>").arg(*key));
}

// A line's text exactly: QString::fromUtf8 would drop a U+FEFF that starts it, so a key written with one
// would never be found again.
QString lineText(QByteArrayView raw)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(raw);
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// The file as a list of lines. Lines keep their original bytes, so whatever the program does not change is
// written back untouched (even text that is not valid UTF-8).
class IniDocument
{
public:
    enum class Kind { Other, Blank, Comment, Section, Key };
    struct Line
    {
        QByteArray raw;
        Kind kind = Kind::Other;
        QString name; // section or key name
    };

    void load(const QString &path);
    void save(const QString &path) const;

    // [header, end) of every section with that name, in file order.
    QList<std::pair<qsizetype, qsizetype>> sections(const QString &name) const;
    // The line of the first matching key in those sections, or -1.
    qsizetype findKey(const QString &section, const QString &key) const;
    QString valueAt(qsizetype line) const;
    void setValueAt(qsizetype line, const QString &value);
    void appendKey(const QString &section, const QString &key, const QString &value);
    bool removeKey(const QString &section, const QString &key);
    bool removeSection(const QString &section);

private:
    static Line parse(QByteArray raw);

    QList<Line> m_lines;
    bool m_bom = false;
    bool m_crlf = false;
};

IniDocument::Line IniDocument::parse(QByteArray raw)
{
    Line line;
    const QString text = lineText(raw);
    line.raw = std::move(raw);
    const QStringView trimmed = trimBlanks(text);
    if (trimmed.isEmpty()) {
        line.kind = Kind::Blank;
    } else if (trimmed.front() == u';' || trimmed.front() == u'#') {
        line.kind = Kind::Comment;
    } else if (trimmed.front() == u'[') {
        const qsizetype close = trimmed.indexOf(u']');
        const QStringView rest = close < 0 ? QStringView() : trimBlanks(trimmed.mid(close + 1));
        if (close > 0 && (rest.isEmpty() || rest.front() == u';' || rest.front() == u'#')) {
            line.kind = Kind::Section;
            line.name = trimBlanks(trimmed.mid(1, close - 1)).toString();
        }
    } else {
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals > 0 && !trimBlanks(trimmed.left(equals)).isEmpty()) {
            line.kind = Kind::Key;
            line.name = trimBlanks(trimmed.left(equals)).toString();
        }
    }
    return line;
}

void IniDocument::load(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return;
    // A folder, a FIFO or a device in its place is no settings file (and a
    // FIFO would block the open).
    if (!info.isFile())
        raiseError(ErrFileAccess, errorSource(),
                   QStringLiteral("Cannot read the settings file <%1>: not a regular file").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        raiseError(ErrFileAccess, errorSource(),
                   QStringLiteral("Cannot read the settings file <%1>: %2").arg(path, file.errorString()));
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        raiseError(ErrFileAccess, errorSource(),
                   QStringLiteral("Cannot read the settings file <%1>: %2").arg(path, file.errorString()));
    if (content.startsWith("\xEF\xBB\xBF")) {
        m_bom = true;
        content.remove(0, 3);
    }
    if (content.isEmpty())
        return;
    QList<QByteArray> rawLines = content.split('\n');
    if (rawLines.last().isEmpty())
        rawLines.removeLast(); // the final line break ends the last line rather than starting another
    m_crlf = rawLines.first().endsWith('\r');
    for (QByteArray &raw : rawLines) {
        // Every CR before the LF belongs to the line end (a file edited by hand may have "\r\r\n"): kept as
        // content, it would come back as part of a CR LF line end once the file is written, and the value
        // would lose it then.
        while (raw.endsWith('\r'))
            raw.chop(1);
        m_lines.append(parse(std::move(raw)));
    }
}

void IniDocument::save(const QString &path) const
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        raiseError(ErrFileAccess, errorSource(),
                   QStringLiteral("Cannot create the settings folder <%1>").arg(folder));
    QByteArray content;
    if (m_bom)
        content += "\xEF\xBB\xBF";
    const QByteArray lineEnd = m_crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    for (const Line &line : m_lines)
        content += line.raw + lineEnd;
    // QSaveFile writes a temporary file and renames it over the old one only when everything was written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        raiseError(ErrFileAccess, errorSource(),
                   QStringLiteral("Cannot save the settings file <%1>: %2").arg(path, file.errorString()));
}

QList<std::pair<qsizetype, qsizetype>> IniDocument::sections(const QString &name) const
{
    QList<std::pair<qsizetype, qsizetype>> result;
    qsizetype open = -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind != Kind::Section)
            continue;
        if (open >= 0)
            result.append({open, i});
        open = sameName(m_lines[i].name, name) ? i : -1;
    }
    if (open >= 0)
        result.append({open, m_lines.size()});
    return result;
}

qsizetype IniDocument::findKey(const QString &section, const QString &key) const
{
    for (const auto &[header, end] : sections(section)) {
        for (qsizetype i = header + 1; i < end; ++i) {
            if (m_lines[i].kind == Kind::Key && sameName(m_lines[i].name, key))
                return i;
        }
    }
    return -1;
}

QString IniDocument::valueAt(qsizetype line) const
{
    const QString text = lineText(m_lines[line].raw);
    return decodeValue(QStringView(text).mid(text.indexOf(u'=') + 1));
}

void IniDocument::setValueAt(qsizetype line, const QString &value)
{
    // Keep everything in front of the value (the key's own spelling, the spacing around "=").
    const QString text = lineText(m_lines[line].raw);
    qsizetype start = text.indexOf(u'=') + 1;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    m_lines[line].raw = (text.left(start) + encodeValue(value)).toUtf8();
}

void IniDocument::appendKey(const QString &section, const QString &key, const QString &value)
{
    const Line keyLine = parse((key + u'=' + encodeValue(value)).toUtf8());
    const auto ranges = sections(section);
    if (ranges.isEmpty()) {
        if (!m_lines.isEmpty() && m_lines.last().kind != Kind::Blank)
            m_lines.append(parse(QByteArray()));
        m_lines.append(parse((u'[' + section + u']').toUtf8()));
        m_lines.append(keyLine);
        return;
    }
    // After the section's last setting, so that blank lines and the comments that introduce the next section
    // stay where they are.
    const auto [header, end] = ranges.first();
    qsizetype at = header + 1;
    for (qsizetype i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Key || m_lines[i].kind == Kind::Other)
            at = i + 1;
    }
    m_lines.insert(at, keyLine);
}

bool IniDocument::removeKey(const QString &section, const QString &key)
{
    bool removed = false;
    for (qsizetype line = findKey(section, key); line >= 0; line = findKey(section, key)) {
        m_lines.removeAt(line);
        removed = true;
    }
    return removed;
}

bool IniDocument::removeSection(const QString &section)
{
    auto ranges = sections(section);
    // From the last, so the earlier ranges stay valid.
    for (auto it = ranges.crbegin(); it != ranges.crend(); ++it) {
        auto [header, end] = *it;
        // Comments and blank lines right before the next section introduce that one: keep them.
        if (end < m_lines.size()) {
            while (end > header + 1 &&
                   (m_lines[end - 1].kind == Kind::Comment || m_lines[end - 1].kind == Kind::Blank))
                --end;
        }
        m_lines.remove(header, end - header);
    }
    return !ranges.isEmpty();
}

SettingsFile::SettingsFile(const QString &path, bool readOnly)
    : m_path(path), m_document(std::make_unique<IniDocument>()), m_readOnly(readOnly)
{
    m_document->load(path);
}

SettingsFile::~SettingsFile() = default;
SettingsFile::SettingsFile(SettingsFile &&) noexcept = default;
SettingsFile &SettingsFile::operator=(SettingsFile &&) noexcept = default;

QString SettingsFile::ReadSetting(const QString &section, const QString &key,
                                  const QString &defaultValue) const
{
    checkNames(section, &key);
    const qsizetype line = m_document->findKey(section, key);
    return line < 0 ? defaultValue : m_document->valueAt(line);
}

void SettingsFile::WriteSetting(const QString &section, const QString &key, const QString &text)
{
    checkNames(section, &key);
    const qsizetype line = m_document->findKey(section, key);
    if (line >= 0)
        m_document->setValueAt(line, text);
    else
        m_document->appendKey(section, key, text);
    m_changed = true;
}

void SettingsFile::DeleteSetting(const QString &section, const QString &key)
{
    checkNames(section, &key);
    if (!m_document->removeKey(section, key))
        raiseError(ErrInvalidArgument, errorSource(),
                   QStringLiteral("No setting <%1> in section [%2] of %3").arg(key, section, m_path));
    m_changed = true;
}

void SettingsFile::DeleteSetting(const QString &section)
{
    checkNames(section, nullptr);
    if (!m_document->removeSection(section))
        raiseError(ErrInvalidArgument, errorSource(),
                   QStringLiteral("No settings section [%1] in %2").arg(section, m_path));
    m_changed = true;
}

void SettingsFile::Save()
{
    if (!m_changed)
        return;
    if (m_readOnly)
        raiseError(ErrFileAccess, errorSource(),
                   QStringLiteral("The settings file <%1> is kept as it is in this run").arg(m_path));
    m_document->save(m_path);
    m_changed = false;
}
