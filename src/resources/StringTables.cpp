/*
 * Turns the table files built into the program into hashes from ID to text and makes one of them
 * the active string table. InstallStringTables picks a language from the locale, LoadStringTable
 * reads that language's resource, and ParseStringTable does the line work without touching files
 * or logs. A bad line costs that one entry: it is listed with its number and reading goes on.
 */
#include "StringTables.h"

#include "foundation/KestalResource.h"

#include <QFile>
#include <QStringDecoder>
#include <QtDebug>

// Resources of a static library are only linked in when something refers to
// their registration function; the macro must stand outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {
constexpr int MaxId = 65535;

bool isBlank(const QByteArray &line)
{
    for (const char c : line) {
        if (c != ' ' && c != '\t')
            return false;
    }
    return true;
}

// The ID part must be plain decimal digits: no sign, no blanks.
int parseId(const QByteArray &text)
{
    // Five digits keep the sum below 100000, so it cannot overflow. "65536" passes here and is
    // refused by the range check at the end; "000100" is refused here despite its small value.
    if (text.isEmpty() || text.size() > 5)
        return -1;
    int id = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        id = id * 10 + (c - '0');
    }
    return id <= MaxId ? id : -1;
}
} // namespace

QString SelectLanguage(const QLocale &locale)
{
    return locale.language() == QLocale::Italian ? QStringLiteral("it") : QStringLiteral("en");
}

ParsedStringTable ParseStringTable(const QByteArray &utf8)
{
    ParsedStringTable result;
    QHash<int, int> firstLine;
    const QList<QByteArray> lines = utf8.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int lineNumber = int(index) + 1;
        QByteArray line = lines.at(index);
        // One carriage return belongs to the line end. A second one stays in the text and is
        // reported below.
        if (line.endsWith('\r'))
            line.chop(1);
        // This must come before the comment test, or a first line of mark plus ";" would be read
        // as an entry.
        if (index == 0 && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        if (isBlank(line) || line.startsWith(';'))
            continue;

        const auto problem = [&](const QString &message) { result.problems.append({lineNumber, message}); };
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0) {
            problem(QStringLiteral("no TAB between the ID and the text"));
            continue;
        }
        const int id = parseId(line.left(tab));
        if (id < 0) {
            problem(QStringLiteral("the ID is not a number from 0 to %1").arg(MaxId));
            continue;
        }
        // A new decoder for each line keeps an error in one text from marking the next.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(line.mid(tab + 1));
        if (decoder.hasError()) {
            problem(QStringLiteral("the text of ID %1 is not valid UTF-8").arg(id));
            continue;
        }
        if (text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\r'))) {
            problem(QStringLiteral("the text of ID %1 holds a raw TAB or carriage return; write \\t or \\n")
                        .arg(id));
            continue;
        }
        if (const auto seen = firstLine.constFind(id); seen != firstLine.constEnd()) {
            problem(QStringLiteral("ID %1 was already given at line %2").arg(id).arg(seen.value()));
            continue;
        }
        // Reached by accepted lines only, so a rejected line does not reserve its ID and a later
        // good line can still supply it.
        firstLine.insert(id, lineNumber);
        result.entries.insert(id, text);
    }
    return result;
}

QHash<int, QString> LoadStringTable(const QString &language)
{
    // Only the two known codes, so a stray code cannot reach other resources.
    if (language != QLatin1String("en") && language != QLatin1String("it"))
        return {};
    initResources();
    QFile file(QStringLiteral(":/strings/%1.txt").arg(language));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("String table %s is missing from the resources", qPrintable(language));
        return {};
    }
    ParsedStringTable parsed = ParseStringTable(file.readAll());
    for (const StringTableProblem &problem : std::as_const(parsed.problems))
        qWarning("String table %s, line %d: %s", qPrintable(language), problem.line,
                 qPrintable(problem.message));
    // A member of a local is not moved by itself on return; without std::move the hash would be
    // copied.
    return std::move(parsed.entries);
}

void InstallStringTables(const QLocale &locale)
{
    SetStringTable(LoadStringTable(SelectLanguage(locale)));
}
