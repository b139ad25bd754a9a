/*
 * Gathers small helpers for paths, opening documents, pauses, text and message box answers.
 * EnsureFolder and ShellOpen report failure by raising an error, while the conversions fall back
 * to a plain value such as 0 or an empty string. The hook set by InstallShellOpenHook is the state
 * kept between calls, and it must be in place before ShellOpen can succeed. ProgramFolder, Sleep
 * and DoEvents also depend on whether a Qt application object exists.
 */
#include "KestalUtil.h"

#include "KestalError.h"
#include "StandardErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#if !defined(VARDECK_VERSION)
#error "VARDECK_VERSION and its parts are compile definitions of the build"
#endif

QString ProgramName()
{
    return QStringLiteral("Vardeck");
}

QString ProgramVersion()
{
    return QStringLiteral(VARDECK_VERSION);
}

int ProgramVersionMajor()
{
    return VARDECK_VERSION_MAJOR;
}

int ProgramVersionMinor()
{
    return VARDECK_VERSION_MINOR;
}

int ProgramVersionPatch()
{
    return VARDECK_VERSION_PATCH;
}

QString ProgramFolder()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

QString GetTempDir()
{
    QString path = TrimAtNull(QDir::tempPath());
    // The size test keeps the root folder "/" from becoming an empty path.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString LongPathName(const QString &path)
{
    return path;
}

QString FullPathName(const QString &path)
{
    // Made absolute, an empty path would turn into the current folder, so it is returned before
    // that.
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QString NormalizePath(const QString &path)
{
    return LongPathName(FullPathName(path));
}

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

namespace {
// The classic number of a failed folder creation: 0 when it was created.
qint32 makeFolder(const QString &path)
{
    if (!path.isEmpty() && QDir().mkdir(path))
        return 0;
    // mkdir reports only success or failure, so the cause is worked out afterwards from what
    // exists at the path. A folder there means it already exists, and anything else there is an
    // access error.
    const QFileInfo info(path);
    if (info.isDir())
        return StandardError::FileAlreadyExists;
    if (info.exists())
        return StandardError::PathFileAccessError;
    // A missing parent is the one cause that EnsureFolder can cure, so it needs its own number.
    if (path.isEmpty() || !QFileInfo(info.absolutePath()).isDir())
        return StandardError::PathNotFound;
    return StandardError::PathFileAccessError;
}
} // namespace

void EnsureFolder(const QString &path)
{
    if (!path.isEmpty() && QFileInfo(path).isDir())
        return;
    qint32 failure = makeFolder(path);
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    // For "/a/b/c" where only "/a" exists, the first attempt reports a missing path, the inner
    // call creates "/a/b", and the second attempt succeeds. The lastSlash test ends the recursion
    // at the root and at a relative name without a slash. An error in a parent is raised by the
    // inner call and names that parent.
    if (failure == StandardError::PathNotFound && lastSlash > 0) {
        EnsureFolder(path.left(lastSlash));
        failure = makeFolder(path);
    }
    // An existing folder counts as success, which also covers one that another process created
    // after the check at the top.
    if (failure == 0 || failure == StandardError::FileAlreadyExists)
        return;
    raiseError(failure, ProgramName(),
               QStringLiteral("Error creating directory <") + path + QStringLiteral(">: ") +
                   StandardError::Description(failure));
}

QString TrimAtNull(const QString &text)
{
    QString result = text;
    const qsizetype nul = result.indexOf(QChar(0));
    if (nul >= 0)
        result.truncate(nul);
    // Trimming follows the cut because blanks before the NUL become trailing only then. Only the
    // blank is removed, so a tab at the end stays.
    while (result.endsWith(QLatin1Char(' ')))
        result.chop(1);
    return result;
}

namespace {
ShellOpenHook &shellOpenHook()
{
    static ShellOpenHook hook;
    return hook;
}
} // namespace

void InstallShellOpenHook(ShellOpenHook hook)
{
    shellOpenHook() = std::move(hook);
}

void ShellOpen(const QString &target, const QString &folder, QObject *ownerWindow)
{
    const ShellOpenHook &hook = shellOpenHook();
    // An empty std::function throws when called, so the hook is tested first; a missing hook and a
    // hook that returns false end in the same error.
    if (hook && hook(target, folder, ownerWindow))
        return;
    raiseError(StandardError::CannotOpenDocument, ProgramName(),
               QStringLiteral("Cannot open <") + target +
                   QStringLiteral(">: it is missing, or no program on this desktop opens that kind of file"));
}

bool IsPlaceholderAddress(const QString &text)
{
    QString host = text.trimmed();
    // Three forms are reduced to a host: QUrl parses a text with a scheme, a mail address keeps
    // what follows its last "@", and anything else is taken as a bare host.
    if (host.contains(QStringLiteral("://")))
        host = QUrl(host).host();
    else if (const qsizetype at = host.lastIndexOf(u'@'); at >= 0)
        host = host.mid(at + 1);
    // Drops a path after a bare host, so "Example.com/page" is compared as "example.com".
    host = host.section(u'/', 0, 0).toLower();
    if (host.isEmpty() || host.contains(u' '))
        return false;
    for (const char *name :
         {"example", "test", "invalid", "localhost", "example.com", "example.net", "example.org"}) {
        const QString reserved = QString::fromLatin1(name);
        if (host == reserved || host.endsWith(u'.' + reserved))
            return true;
    }
    return false;
}

void Sleep(int milliseconds, bool handleInput)
{
    if (milliseconds <= 0)
        return;
    // Without an application object there are no events to serve, so the thread simply blocks.
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    // Other handlers can run inside this loop, so a caller must expect program state to have
    // changed when Sleep returns.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Qt's default coarse timer may be off by about 5 percent.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(milliseconds);
    loop.exec(handleInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void DoEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

QStringList SplitToCollection(const QString &text, const QString &delimiters, bool skipEmpty, bool quoteAware,
                              int maxSplits)
{
    QStringList pieces;
    QString current;
    bool insideQuotes = false;
    for (const QChar c : text) {
        if (delimiters.contains(c) && (!quoteAware || !insideQuotes)) {
            if (!current.isEmpty() || !skipEmpty) {
                // The limit counts cuts, so there can be one piece more than maxSplits: "a,b,c"
                // split at "," with a limit of 1 gives "a" and "b,c". Past the limit, the
                // delimiter is kept as ordinary text.
                if (maxSplits == -1 || pieces.size() < maxSplits) {
                    pieces.append(current);
                    current.clear();
                } else {
                    current.append(c);
                }
            }
        } else if (c == QLatin1Char('"')) {
            // A quote toggles the state anywhere in a word, so with quoteAware and a blank as
            // delimiter, a"b c"d is one piece, "ab cd". A quote left open protects the rest of the
            // text.
            insideQuotes = !insideQuotes;
        } else {
            current.append(c);
        }
    }
    // An empty remainder is dropped even without skipEmpty: "a," gives only "a", while ",a" gives
    // an empty piece and "a".
    if (!current.isEmpty())
        pieces.append(current);
    return pieces;
}

QStringList SplitWords(const QString &text, bool quoteAware, int maxSplits)
{
    return SplitToCollection(text, QStringLiteral(" \t"), true, quoteAware, maxSplits);
}

QString Unquote(const QString &text)
{
    // The length test keeps a single quote character from being taken as both ends of a pair.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

QString Enclose(const QString &text, const QString &delimiter)
{
    QString open;
    QString close;
    if (delimiter.isEmpty() || delimiter == QLatin1String("(") || delimiter == QLatin1String(")")) {
        open = QStringLiteral("(");
        close = QStringLiteral(")");
    } else if (delimiter == QLatin1String("[") || delimiter == QLatin1String("]")) {
        open = QStringLiteral("[");
        close = QStringLiteral("]");
    } else if (delimiter == QLatin1String("{") || delimiter == QLatin1String("}")) {
        open = QStringLiteral("{");
        close = QStringLiteral("}");
    } else if (delimiter == QLatin1String("<") || delimiter == QLatin1String(">")) {
        open = QStringLiteral("<");
        close = QStringLiteral(">");
    } else if (delimiter == QLatin1String("'") || delimiter == QLatin1String("\"")) {
        open = close = delimiter;
    } else {
        return QString();
    }
    return open + text + close;
}

QString EncloseSquare(const QString &text)
{
    return Enclose(text, QStringLiteral("["));
}

QString EncloseAngle(const QString &text)
{
    return Enclose(text, QStringLiteral("<"));
}

QString ProperCaseIfLower(const QString &text)
{
    // One capital anywhere marks the case as deliberate: "new York" stays, "new york" becomes "New
    // York".
    for (const QChar c : text) {
        if (c.isUpper())
            return text;
    }
    QString result = text;
    bool wordStart = true;
    for (QChar &c : result) {
        // Only white space starts a new word, so "twenty-one" becomes "Twenty-one".
        if (c.isSpace()) {
            wordStart = true;
        } else {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

double Val(const QString &text)
{
    // Blanks, tabs and line feeds are ignored anywhere, as the classic Val does.
    QString s;
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            s.append(c);
    }
    if (s.startsWith(QLatin1Char('&'))) {
        // Octal is the default after "&": "&17" and "&O17" both give 15, while "&H1F" gives 31.
        int base = 8;
        qsizetype i = 1;
        if (s.size() > 1 && (s.at(1) == QLatin1Char('H') || s.at(1) == QLatin1Char('h'))) {
            base = 16;
            i = 2;
        } else if (s.size() > 1 && (s.at(1) == QLatin1Char('O') || s.at(1) == QLatin1Char('o'))) {
            i = 2;
        }
        const auto isDigitOfBase = [base](QChar c) {
            // toLatin1 gives 0 for a character outside Latin-1, which fails the digit ranges.
            const char l = c.toLatin1();
            if (base == 16)
                return (l >= '0' && l <= '9') || (l >= 'a' && l <= 'f') || (l >= 'A' && l <= 'F');
            return l >= '0' && l <= '7';
        };
        qsizetype end = i;
        while (end < s.size() && isDigitOfBase(s.at(end)))
            ++end;
        bool ok = false;
        const qulonglong value = s.mid(i, end - i).toULongLong(&ok, base);
        // The conversion fails when no digit follows the prefix or the value exceeds 64 bits; both
        // give 0.
        return ok ? double(value) : 0.0;
    }

    qsizetype i = 0;
    QString number;
    if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
        number.append(s.at(i++));
    bool digits = false;
    while (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128) {
        number.append(s.at(i++));
        digits = true;
    }
    if (i < s.size() && s.at(i) == QLatin1Char('.')) {
        number.append(s.at(i++));
        while (i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128) {
            number.append(s.at(i++));
            digits = true;
        }
    }
    // A sign or a point alone is no number, but ".5" and "5." are.
    if (!digits)
        return 0.0;
    if (i < s.size() && QStringLiteral("eEdD").contains(s.at(i))) {
        qsizetype j = i + 1;
        QString exponent = QStringLiteral("e");
        if (j < s.size() && (s.at(j) == QLatin1Char('+') || s.at(j) == QLatin1Char('-')))
            exponent.append(s.at(j++));
        const qsizetype firstDigit = j;
        while (j < s.size() && s.at(j).isDigit() && s.at(j).unicode() < 128)
            exponent.append(s.at(j++));
        // An exponent without digits is left off, so "2e+" gives 2 instead of failing as a whole.
        if (j > firstDigit)
            number += exponent;
    }
    return number.toDouble();
}

bool ParseBool(const QString &text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("vero") || lower == QLatin1String("true"))
        return true;
    // Any other word has no leading number and gives false, while "-1" gives true.
    return Val(text) != 0.0;
}

namespace {
bool isShownEscaped(char16_t c)
{
    return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}
} // namespace

QString EscapeControlChars(const QString &text)
{
    // Most texts hold none: one scan, no copy.
    const auto first =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return isShownEscaped(c.unicode()); });
    if (first == text.cend())
        return text;
    static const char *const c0Names[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                            "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                            "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                            "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    QString out;
    out.reserve(text.size() + 8);
    out.append(QStringView(text.cbegin(), first));
    for (auto it = first; it != text.cend(); ++it) {
        const char16_t c = it->unicode();
        if (!isShownEscaped(c)) {
            out.append(*it);
        } else if (c < 0x20) {
            // The character code is the index into the 32 names, so their order must not change.
            // The tab's entry is never used, but it keeps the later names in position.
            out += QLatin1Char('<') + QLatin1String(c0Names[c]) + QLatin1Char('>');
        } else if (c == 0x7F) {
            out += QStringLiteral("<DEL>");
        } else {
            // The code is padded to four hexadecimal digits, and toUpper raises the letters among
            // them: 0x9F gives "<U+009F>".
            out += QStringLiteral("<U+%1>").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        }
    }
    return out;
}

int DefaultButtonResult(int style)
{
    const int buttonSet = style & 15;
    // The low four bits select the button set and bits 8 to 11 the default button, counted from 1.
    // Style 260 is set 4 with the second button, so the answer is 7, No.
    const int defaultButton = (style & 3840) / 256 + 1;
    static const int answers[6][3] = {
        {1, 1, 1}, // OK (any default button)
        {1, 2, 0}, // OK, Cancel
        {3, 4, 5}, // Abort, Retry, Ignore
        {6, 7, 2}, // Yes, No, Cancel
        {6, 7, 0}, // Yes, No
        {4, 2, 0}, // Retry, Cancel
    };
    // Returns before the range test, so an OK-only box answers 1 even for a default button beyond
    // the third.
    if (buttonSet == 0)
        return 1;
    // Keeps both indexes inside the table; a 0 within a row marks a button that the set does not
    // have.
    if (buttonSet > 5 || defaultButton > 3)
        return 0;
    return answers[buttonSet][defaultButton - 1];
}

int DismissedButtonResult(int style)
{
    const int buttonSet = style & 15;
    // Sets 2 and 4 have no Cancel button but still give 2, so callers need no special case for
    // them.
    return buttonSet == 0 || buttonSet > 5 ? 1 : 2;
}
