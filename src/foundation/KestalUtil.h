#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>

// General utilities: paths and folders, the desktop shell, text splitting and
// bracketing, a few conversions, pauses. Stateless apart from the shell hook;
// used on the user-interface thread.

// --- Program identity -------------------------------------------------------
QString ProgramName();    // "Vardeck"
QString ProgramVersion(); // "2.14.0"
int ProgramVersionMajor();
int ProgramVersionMinor();
int ProgramVersionPatch();
// The folder of the running executable (the current folder when there is no
// application object).
QString ProgramFolder();

// --- Paths and files --------------------------------------------------------
// The user's temporary folder, without a trailing "/".
QString GetTempDir();
// The long form of an existing path; Linux has no abbreviated names, so the
// path comes back as given. Never fails.
QString LongPathName(const QString &path);
// path made absolute against the current folder, "." and ".." resolved; ""
// stays "". Never fails.
QString FullPathName(const QString &path);
// LongPathName(FullPathName(path)).
QString NormalizePath(const QString &path);
// True for an existing file (not a folder).
bool FileExists(const QString &path);
// Creates the folder and every missing parent. Raises KestalError with the
// number of the failed creation (76 path not found, 75 access error) and the
// description "Error creating directory <path>: " + the standard description.
void EnsureFolder(const QString &path);
// The text up to its first NUL character, without trailing blanks.
QString TrimAtNull(const QString &text);

// --- Shell ------------------------------------------------------------------
// Opening documents, folders, web addresses and mail or chat links needs the
// GUI; the widget layer installs the hook at start. It returns false when the
// desktop could not open the target.
using ShellOpenHook = std::function<bool(const QString &target, const QString &folder, QObject *ownerWindow)>;
void InstallShellOpenHook(ShellOpenHook hook);
// Asks the desktop to open target. Raises KestalError 440 "Cannot open <" +
// target + ">: it is missing, or no program on this desktop opens that kind
// of file" when it fails (also when no hook is installed).
void ShellOpen(const QString &target, const QString &folder = QString(), QObject *ownerWindow = nullptr);
// Whether text (a web address, a mail address or a bare host name) names a
// host under the names RFC 2606 keeps for examples (".example", ".test",
// ".invalid", ".localhost", example.com/.net/.org): a placeholder that leads
// nowhere.
bool IsPlaceholderAddress(const QString &text);

// --- Pauses and events ------------------------------------------------------
// Waits milliseconds in a local event loop: the windows keep painting and
// timers and other events run. User input waits for the end of the pause,
// unless handleInput is set: then clicks and keys are handled during it as
// well, for a caller whose state already refuses what a click could start.
void Sleep(int milliseconds, bool handleInput = false);
// Lets pending events run once.
void DoEvents();

// --- Text -------------------------------------------------------------------
// Splits text at every character of delimiters. skipEmpty drops empty pieces;
// double quotes are always removed, and with quoteAware delimiters between
// quotes do not split; after maxSplits pieces (-1: no limit) the rest of the
// text stays in the last piece.
QStringList SplitToCollection(const QString &text, const QString &delimiters, bool skipEmpty = false,
                              bool quoteAware = false, int maxSplits = -1);
// Words separated by blanks and tabs, empty pieces dropped.
QStringList SplitWords(const QString &text, bool quoteAware = false, int maxSplits = -1);
// The text between a surrounding pair of double quotes; otherwise unchanged.
QString Unquote(const QString &text);
// text between the bracket pair chosen by delimiter: "(" ")" or "" give
// parentheses, "[" "]", "{" "}", "<" ">", "'" and a double quote their pairs;
// any other delimiter gives "".
QString Enclose(const QString &text, const QString &delimiter = QString());
QString EncloseSquare(const QString &text);
QString EncloseAngle(const QString &text);
// Capitalises the first letter of every word when the text has no capital
// letter; otherwise the text unchanged.
QString ProperCaseIfLower(const QString &text);
// The leading number of a text, as the classic Val(): blanks skipped, optional
// sign, digits with a decimal point and exponent, or "&H" hex / "&O" octal;
// 0 when there is none.
double Val(const QString &text);
// True for "true"/"vero" in any letter case or a leading number that is not 0.
bool ParseBool(const QString &text);
// text with every control character shown as a visible name in angle
// brackets, so text from outside can neither start a new line nor drive the
// terminal of whoever reads it: the C0 controls by their ASCII names ("<CR>",
// "<LF>", "<ESC>", "<SUB>" for Ctrl-Z), DEL as "<DEL>", the C1 controls and
// the Unicode line and paragraph separators as "<U+0085>". The tab stays (it
// only moves the cursor forward). The result holds no control character, so
// escaping it again changes nothing.
QString EscapeControlChars(const QString &text);

// --- Values and lists -------------------------------------------------------
// The greater of two values (b when neither is greater).
template <typename T> T MaxOf(const T &a, const T &b)
{
    return a > b ? a : b;
}

template <typename T, typename List> bool InArray(const T &value, const List &list)
{
    for (const auto &element : list) {
        if (element == value)
            return true;
    }
    return false;
}

template <typename... Values> QVariantList ToCollection(const Values &...values)
{
    return QVariantList{QVariant::fromValue(values)...};
}

inline QVariantList CollectionToArray(const QVariantList &list)
{
    return list;
}

// The answer a message box of this style (Dialogs::Style) gives when its
// default button is accepted; 0 for a default button beyond the set or an
// unknown set. Used when the program answers its own questions.
int DefaultButtonResult(int style);
// The answer of a message box of this style closed without a button: OK for
// the OK-only set (and an unknown one, shown as OK only), otherwise Cancel,
// which every caller takes as "do nothing".
int DismissedButtonResult(int style);
