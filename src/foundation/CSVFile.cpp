#include "CSVFile.h"

#include "CSVRow.h"
#include "Cp1252.h"
#include "CustomErr_static.h"
#include "KestalError.h"
#include "KestalUtil.h"
#include "StandardErrors.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <array>
#include <cerrno>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <limits>

namespace {
constexpr qint64 ChunkSize = 64 * 1024;
constexpr qsizetype MaxLineBytes = CSVFile::MaxLineBytes;
const QString LineBreak = QStringLiteral("\r\n");

// Decodes into text, reusing its buffer (each line of a file would
// otherwise cost an allocation of its own).
void fromCp1252(QByteArrayView bytes, QString &text)
{
    text.resize(bytes.size());
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto code = static_cast<uchar>(byte);
        *out++ = QChar(Cp1252::toUnicode(code));
    }
}

void fromAscii(QByteArrayView bytes, QString &text)
{
    text.resize(bytes.size());
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char byte : bytes)
        *out++ = static_cast<uchar>(byte);
}

enum class Utf8Check { Ascii, Valid, Invalid };

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
Utf8Check checkUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = p + bytes.size();
    bool ascii = true;
    while (p < end) {
        // Plain ASCII runs, eight bytes at a time.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const uchar lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        ascii = false;
        int trail = 0;
        char32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            code = lead & 0x07;
        } else {
            return Utf8Check::Invalid;
        }
        if (end - p <= trail)
            return Utf8Check::Invalid;
        for (int i = 1; i <= trail; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return Utf8Check::Invalid;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if ((trail == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (trail == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return Utf8Check::Invalid;
        p += trail + 1;
    }
    return ascii ? Utf8Check::Ascii : Utf8Check::Valid;
}

[[noreturn]] void raiseStandard(qint32 number)
{
    raiseStandardError(number, CSVFile::SourceName());
}

qint32 readOpenFailure(const QString &path)
{
    if (path.isEmpty())
        return StandardError::FileNotFound;
    const QFileInfo info(path);
    if (!QFileInfo(info.absolutePath()).isDir())
        return StandardError::PathNotFound;
    if (!info.exists())
        return StandardError::FileNotFound;
    if (!info.isDir() && !info.isReadable())
        return StandardError::PermissionDenied;
    return StandardError::PathFileAccessError;
}

// A write that stopped short: no room left (a full disk, a quota, a
// file-size limit) is 61, whatever Qt makes of it; Qt reports only ENOSPC
// as a resource error, and a write that got partly through as no error.
qint32 writeFailure(const QFileDevice &device, int writeErrno)
{
    switch (writeErrno) {
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return StandardError::DiskFull;
    default:
        return device.error() == QFileDevice::ResourceError ? StandardError::DiskFull
                                                            : StandardError::DeviceIoError;
    }
}

qint32 writeOpenFailure(const QString &path)
{
    if (path.isEmpty())
        return StandardError::PathFileAccessError;
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return StandardError::PathNotFound;
    if (info.isDir())
        return StandardError::PathFileAccessError;
    if (info.exists() ? !info.isWritable() : !folder.isWritable())
        return StandardError::PermissionDenied;
    return StandardError::PathFileAccessError;
}

// Where the line that starts at from ends in text: the index of its line
// break (LF, CR LF or a lone CR) with the break's length, or -1 when text
// holds no complete break yet (a CR as its last character may be the first
// half of CR LF; at the end of the file it is a break of its own).
template <typename View> qsizetype findBreak(View text, qsizetype from, bool atEnd, qsizetype &length)
{
    // Two searches for one character each: far quicker than a loop over
    // the line, and most lines hold no CR before their LF.
    const qsizetype lf = text.indexOf('\n', from);
    const qsizetype cr = text.first(lf < 0 ? text.size() : lf).indexOf('\r', from);
    if (cr < 0) {
        length = 1;
        return lf;
    }
    if (cr + 1 == text.size() && !atEnd)
        return -1;
    length = (cr + 1 < text.size() && text[cr + 1] == '\n') ? 2 : 1;
    return cr;
}

// Splits an open file into lines and decodes each one. LF, CR LF and a lone
// CR (old Mac files) all end a line. A line longer than MaxLineBytes fails.
class LineReader
{
public:
    explicit LineReader(QFile &file) : m_file(file) {}

    bool next(QString &line)
    {
        if (!m_started)
            start();
        if (m_utf16)
            return nextFromText(line);
        QByteArrayView bytes;
        if (!nextBytes(bytes))
            return false;
        decode(bytes, line);
        return true;
    }

private:
    enum class Encoding { Undecided, Utf8, Cp1252 };

    void start()
    {
        m_started = true;
        fill();
        if (m_buffer.startsWith("\xEF\xBB\xBF")) {
            m_pos = 3;
            m_encoding = Encoding::Utf8;
        } else if (m_buffer.startsWith("\xFF\xFE") || m_buffer.startsWith("\xFE\xFF")) {
            // UTF-16 text (as "Unicode text" exports write it) cannot be split
            // on bytes: it is decoded chunk by chunk and split as text.
            m_utf16.emplace(m_buffer.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE,
                            QStringConverter::Flag::ConvertInitialBom);
            m_text = m_utf16->decode(QByteArrayView(m_buffer).sliced(2));
            m_buffer.clear();
        }
    }

    // Appends the next chunk; false at the end of the file.
    bool fill()
    {
        if (m_atEnd)
            return false;
        const qsizetype oldSize = m_buffer.size();
        m_buffer.resize(oldSize + ChunkSize);
        const qint64 got = m_file.read(m_buffer.data() + oldSize, ChunkSize);
        if (got < 0) {
            m_buffer.resize(oldSize);
            raiseStandard(StandardError::DeviceIoError);
        }
        m_buffer.resize(oldSize + got);
        if (got == 0)
            m_atEnd = true;
        return got > 0;
    }

    [[noreturn]] static void failLineTooLong()
    {
        raiseError(1002, CSVFile::SourceName(),
                   QStringLiteral("Line longer than %1 bytes").arg(MaxLineBytes));
    }

    bool nextBytes(QByteArrayView &line)
    {
        qsizetype scanFrom = m_pos;
        for (;;) {
            qsizetype length = 0;
            const qsizetype lineEnd = findBreak(QByteArrayView(m_buffer), scanFrom, m_atEnd, length);
            if (lineEnd >= 0) {
                if (lineEnd - m_pos > MaxLineBytes)
                    failLineTooLong();
                line = QByteArrayView(m_buffer).sliced(m_pos, lineEnd - m_pos);
                m_pos = lineEnd + length;
                return true;
            }
            if (m_atEnd) {
                if (m_pos >= m_buffer.size())
                    return false;
                if (m_buffer.size() - m_pos > MaxLineBytes)
                    failLineTooLong();
                line = QByteArrayView(m_buffer).sliced(m_pos);
                m_pos = m_buffer.size();
                return true;
            }
            // No line end yet: keep only the unfinished line, then read on
            // (from a CR at the end again, to see whether LF follows it).
            if (m_buffer.size() - m_pos > MaxLineBytes)
                failLineTooLong();
            m_buffer.remove(0, m_pos);
            scanFrom = m_buffer.isEmpty() ? 0 : m_buffer.size() - 1;
            m_pos = 0;
            fill();
        }
    }

    bool nextFromText(QString &line)
    {
        qsizetype scanFrom = m_textPos;
        for (;;) {
            qsizetype length = 0;
            const qsizetype lineEnd = findBreak(QStringView(m_text), scanFrom, m_atEnd, length);
            if (lineEnd >= 0 || m_atEnd) {
                if (lineEnd < 0 && m_textPos >= m_text.size())
                    return false;
                const qsizetype size = (lineEnd < 0 ? m_text.size() : lineEnd) - m_textPos;
                if (size * 2 > MaxLineBytes)
                    failLineTooLong();
                line = m_text.mid(m_textPos, size);
                m_textPos = lineEnd < 0 ? m_text.size() : lineEnd + length;
                return true;
            }
            if ((m_text.size() - m_textPos) * 2 > MaxLineBytes)
                failLineTooLong();
            m_text.remove(0, m_textPos);
            scanFrom = m_text.isEmpty() ? 0 : m_text.size() - 1;
            m_textPos = 0;
            fill();
            m_text += m_utf16->decode(m_buffer);
            m_buffer.clear();
        }
    }

    void decode(QByteArrayView bytes, QString &line)
    {
        if (m_encoding == Encoding::Cp1252)
            return fromCp1252(bytes, line);
        switch (checkUtf8(bytes)) {
        case Utf8Check::Ascii:
            return fromAscii(bytes, line);
        case Utf8Check::Valid: {
            m_encoding = Encoding::Utf8;
            line.resize(m_utf8.requiredSpace(bytes.size()));
            const QChar *end = m_utf8.appendToBuffer(line.data(), bytes);
            line.resize(end - line.constData());
            return;
        }
        case Utf8Check::Invalid:
            if (m_encoding == Encoding::Undecided)
                m_encoding = Encoding::Cp1252;
            return fromCp1252(bytes, line);
        }
    }

    QFile &m_file;
    // The file's byte-order mark is taken off by start(); a U+FEFF that
    // starts a later line is text (the decoder would drop it by default).
    QStringDecoder m_utf8{QStringConverter::Utf8,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom};
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    bool m_started = false;
    Encoding m_encoding = Encoding::Undecided;
    std::optional<QStringDecoder> m_utf16; // set for a UTF-16 file
    QString m_text;                        // its decoded text not yet taken
    qsizetype m_textPos = 0;
};

} // namespace

CSVFile::~CSVFile()
{
    CloseFile();
}

QString CSVFile::SourceName()
{
    return ProgramName() + QStringLiteral(".CSVFile");
}

QList<CSVFile::Entry> CSVFile::Parse(const QString &filename, QChar separator, bool ignoreBlankRows,
                                     bool ignoreComments, bool ignoreErrors, qint32 maxRows)
{
    QList<Entry> entries;
    ParseEach(filename, separator, ignoreBlankRows, ignoreComments, ignoreErrors, maxRows,
              [&entries](qint32, const QStringList *row) { entries.append(row ? Entry(*row) : Entry()); });
    return entries;
}

void CSVFile::ParseEach(const QString &filename, QChar separator, bool ignoreBlankRows, bool ignoreComments,
                        bool ignoreErrors, qint32 maxRows, const LineHandler &onLine)
{
    QStringList row;
    ParseEachView(filename, separator, ignoreBlankRows, ignoreComments, ignoreErrors, maxRows,
                  [&](qint32 lineNumber, const QList<QStringView> *views) {
                      if (!views) {
                          onLine(lineNumber, nullptr);
                          return;
                      }
                      row.clear(); // keeps the capacity of a list not shared
                      for (const QStringView view : *views)
                          row.append(view.toString());
                      onLine(lineNumber, &row);
                  });
}

void CSVFile::ParseEachView(const QString &filename, QChar separator, bool ignoreBlankRows,
                            bool ignoreComments, bool ignoreErrors, qint32 maxRows, const ViewHandler &onLine)
{
    m_filename = filename;
    const auto openFailure = [&filename](qint32 number, const QString &reason) {
        ReRaise({number,
                 SourceName(),
                 QStringLiteral("Error reading file ") + filename + QStringLiteral(":") + LineBreak + reason,
                 {},
                 0});
    };
    // Only a regular file has an end: a FIFO would block the open for ever,
    // a device such as /dev/zero (or a link to one) never stops giving
    // bytes. Asked before opening, and of the opened file once more.
    const QString notRegular = StandardError::Description(StandardError::PathFileAccessError) +
                               QStringLiteral(" (not a regular file)");
    const QFileInfo info(filename);
    if (!filename.isEmpty() && info.exists() && !info.isFile() && !info.isDir())
        openFailure(StandardError::PathFileAccessError, notRegular);
    QFile file(filename);
    if (filename.isEmpty() || !file.open(QIODevice::ReadOnly) || info.isDir()) {
        const qint32 number = readOpenFailure(filename);
        openFailure(number, StandardError::Description(number));
    }
    if (file.isSequential())
        openFailure(StandardError::PathFileAccessError, notRegular);

    const auto lineError = [&](ErrorRecord error, qint32 lineNumber) {
        if (error.number == 1002)
            error.number = StandardError::InvalidFileFormat;
        error.description = QStringLiteral("Error at line n.") + QString::number(lineNumber) +
                            QStringLiteral(" of file ") + filename + QStringLiteral(":") + LineBreak +
                            QStringLiteral("Bad CSV format: ") + error.description;
        error.source = SourceName();
        return error;
    };

    LineReader reader(file);
    QString line;
    QList<QStringView> row;
    QString unquoted; // what the row's quoted fields hold, under their views
    qint32 lineNumber = 0;
    while (maxRows <= 0 || lineNumber < maxRows) {
        bool more = false;
        try {
            more = reader.next(line);
        } catch (const KestalError &error) {
            ReRaise(lineError(error.record(), lineNumber + 1));
        }
        if (!more)
            break;
        if (lineNumber == std::numeric_limits<qint32>::max())
            ReRaise(lineError({StandardError::Overflow,
                               SourceName(),
                               StandardError::Description(StandardError::Overflow),
                               {},
                               0},
                              lineNumber));
        ++lineNumber;

        if ((ignoreBlankRows && line.isEmpty()) || (ignoreComments && line.startsWith(u'#'))) {
            onLine(lineNumber, nullptr);
            continue;
        }
        bool parsed = true;
        try {
            CSVRow::Parse(QStringView(line), separator, row, unquoted);
        } catch (const KestalError &error) {
            if (!ignoreErrors)
                ReRaise(lineError(error.record(), lineNumber));
            parsed = false;
        }
        onLine(lineNumber, parsed ? &row : nullptr);
    }
}

void CSVFile::OpenFile(const QString &filename, QChar separator, bool quoteStringFields,
                       const QString &dateFormat, int bufferSize, bool doAppend)
{
    CloseFile();
    m_filename = filename;
    m_separator = separator;
    m_quoteStringFields = quoteStringFields;
    m_dateFormat = dateFormat;
    m_immediate = doAppend && bufferSize == 1;
    m_writeFailed = false;
    m_pending.clear();

    // The device is always unbuffered and rows are buffered here instead:
    // a buffered QFileDevice drops the rest of a partly failed write without
    // reporting it, which would let a truncated file replace a good one.
    std::unique_ptr<QFileDevice> device;
    bool opened = false;
    if (!filename.isEmpty() && !QFileInfo(filename).isDir()) {
        if (doAppend) {
            auto file = std::make_unique<QFile>(filename);
            opened = file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
            device = std::move(file);
        } else {
            auto file = std::make_unique<QSaveFile>(filename);
            // A file in a folder we may not create files in is still replaced
            // in place rather than not at all.
            file->setDirectWriteFallback(true);
            opened = file->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
            device = std::move(file);
        }
    }
    if (!opened)
        raiseStandard(writeOpenFailure(filename));
    m_writer = std::move(device);
}

void CSVFile::CloseFile()
{
    if (!m_writer)
        return;
    try {
        writePending();
    } catch (const KestalError &) {
        // Closing never fails; a replaced file then keeps its old content.
    }
    finish();
}

void CSVFile::CommitFile()
{
    if (!m_writer)
        return;
    try {
        writePending();
    } catch (const KestalError &) {
        finish();
        throw;
    }
    if (!finish())
        raiseStandard(StandardError::DeviceIoError);
}

bool CSVFile::finish()
{
    const std::unique_ptr<QFileDevice> writer = std::move(m_writer);
    m_pending.clear();
    if (auto *saveFile = dynamic_cast<QSaveFile *>(writer.get())) {
        if (m_writeFailed) {
            saveFile->cancelWriting();
            saveFile->commit();
            return false;
        }
        return saveFile->commit();
    }
    writer->close();
    return !m_writeFailed;
}

void CSVFile::writePending()
{
    if (m_pending.isEmpty())
        return;
    const QByteArray bytes = std::exchange(m_pending, QByteArray());
    writeOut(bytes);
}

void CSVFile::writeOut(const QByteArray &bytes)
{
    errno = 0;
    const qint64 written = m_writer->write(bytes);
    if (written == bytes.size())
        return;
    const qint32 number = writeFailure(*m_writer, errno);
    if (dynamic_cast<QSaveFile *>(m_writer.get())) {
        m_writeFailed = true; // the old file must stay as it was
    } else if (written > 0 && !m_writer->isSequential()) {
        // Cut off the part of this line that got through, so the file stays
        // a sequence of whole lines and the next row starts on a line of its
        // own. Appended at the end, that part is the file's last bytes,
        // whatever another writer appended to the same file before it.
        m_writer->resize(m_writer->size() - written);
    }
    raiseStandard(number);
}

void CSVFile::WriteRowValues(const QVariantList &values)
{
    if (!m_writer)
        raiseError(52, SourceName(), QStringLiteral("Bad file name or number"));

    // Built in place in a buffer kept from row to row: a journal writes a
    // row per record, and a text per step was most of the cost.
    QString &line = m_line;
    line.resize(0);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        const QString text = FieldText(value, m_dateFormat);
        const int type = value.typeId();
        const bool isString = type == QMetaType::QString || type == QMetaType::QChar;
        // Doubling the quotes keeps every other character, so the text
        // holds the separator after it exactly when it did before. A text
        // of quotes only is enclosed too: unenclosed, its doubled quotes
        // would read back as fewer.
        const bool quoted = (isString && m_quoteStringFields) || text.contains(m_separator) ||
                            (!text.isEmpty() && text.count(u'"') == text.size());
        if (i > 0)
            line += m_separator;
        if (quoted)
            line += u'"';
        if (text.contains(u'"')) {
            for (const QChar c : text) {
                if (c == u'"')
                    line += c;
                line += c;
            }
        } else {
            line += text;
        }
        if (quoted)
            line += u'"';
    }
    line += LineBreak;

    if (m_immediate) {
        writeOut(line.toUtf8());
        return;
    }
    if (m_writeFailed)
        raiseStandard(StandardError::DeviceIoError);
    m_pending += line.toUtf8();
    if (m_pending.size() >= ChunkSize)
        writePending();
}

QString CSVFile::FieldText(const QVariant &value, const QString &dateFormat)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::QString:
        return value.toString();
    // The integers of the records in plain decimal, as toString gives them
    // but without going through the general conversion.
    case QMetaType::Int:
        return QString::number(value.toInt());
    case QMetaType::Short:
        return QString::number(*static_cast<const short *>(value.constData()));
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'G', 15);
    case QMetaType::QDateTime:
        return FormatDate(value.toDateTime(), dateFormat);
    case QMetaType::QDate:
        return FormatDate(QDateTime(value.toDate(), QTime(0, 0)), dateFormat);
    case QMetaType::QTime:
        // A bare time is a time on the classic zero date.
        return FormatDate(QDateTime(QDate(1899, 12, 30), value.toTime()), dateFormat);
    default:
        return value.toString();
    }
}

QString CSVFile::FormatDate(const QDateTime &dateTime, const QString &dateFormat)
{
    if (!dateTime.isValid())
        return QString();
    int year = 0, month = 0, day = 0;
    dateTime.date().getDate(&year, &month, &day);
    const QTime time = dateTime.time();
    // Written into a local buffer and copied once: a journal formats a date
    // or two for every record, and appending character by character to the
    // text was most of the cost of writing one.
    QVarLengthArray<char16_t, 64> text;
    const auto number = [&text](int value, int width) {
        char16_t digits[12];
        int count = 0;
        do {
            digits[count++] = char16_t(u'0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 12);
        for (int i = count; i < width; ++i)
            text.append(u'0');
        while (count > 0)
            text.append(digits[--count]);
    };
    // Only ASCII letters stand for a part, and no other letter has one of
    // them as its lower case; what else comes in a run is copied as it is.
    const auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
    const char16_t *format = reinterpret_cast<const char16_t *>(dateFormat.constData());
    const qsizetype size = dateFormat.size();
    for (qsizetype i = 0; i < size;) {
        const char16_t letter = lower(format[i]);
        qsizetype run = 1;
        while (i + run < size && lower(format[i + run]) == letter)
            ++run;
        const int width = run >= 2 ? 2 : 1;
        switch (letter) {
        case u'y':
            if (run >= 3)
                number(std::abs(year), 4);
            else
                number(std::abs(year) % 100, 2);
            break;
        case u'm':
            number(month, width);
            break;
        case u'd':
            number(day, width);
            break;
        case u'h':
            number(time.hour(), width);
            break;
        case u'n':
            number(time.minute(), width);
            break;
        case u's':
            number(time.second(), width);
            break;
        default:
            // "/" and ":" are the date and time separators; with no regional
            // settings to consult they stay "/" and ":", like every other
            // character.
            text.append(format + i, run);
            break;
        }
        i += run;
    }
    return QString(reinterpret_cast<const QChar *>(text.constData()), text.size());
}
