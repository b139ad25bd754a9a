/*
 * Checks the general helpers for text, paths, folders, desktop opening, waiting and program
 * identity. The text helpers are driven by tables: a _data slot lists inputs with expected
 * results, and Qt Test runs the matching slot once per row. The remaining tests work on real
 * surroundings, such as temporary folders, the current directory, an environment variable and the
 * event loop, and put shared state back before they compare, because a failed check leaves the
 * function at once. The hook for opening files is shared by the whole process, so it is cleared
 * after every test.
 */
#include "foundation/KestalError.h"
#include "foundation/KestalUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TstUtil : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name after each test function and after each data row, also
    // when the test has failed.
    void cleanup();

    void splitToCollection_data();
    void splitToCollection();
    void splitWords_data();
    void splitWords();
    void unquote_data();
    void unquote();
    void enclose_data();
    void enclose();
    void properCaseIfLower_data();
    void properCaseIfLower();
    void parseBool_data();
    void parseBool();
    void val_data();
    void val();
    void trimAtNull_data();
    void trimAtNull();
    void escapeControlChars_data();
    void escapeControlChars();
    void defaultButtonResult_data();
    void defaultButtonResult();

    void fullPathName_data();
    void fullPathName();
    void fileExists_onlyForFiles();
    void getTempDir_hasNoTrailingSlash();

    void ensureFolder_createsMissingLevels();
    void ensureFolder_failure_data();
    void ensureFolder_failure();

    void shellOpen_passesTargetToHook();
    void isPlaceholderAddress_data();
    void isPlaceholderAddress();
    void shellOpen_failureRaises440_data();
    void shellOpen_failureRaises440();

    void sleep_keepsEventsRunning();
    void doEvents_runsPendingEvents();
    void programIdentity();
};

void TstUtil::cleanup()
{
    // An empty function removes the hook. One test installs a lambda that refers to its own local
    // variables, which are gone once it returns, and the row "no desktop hook installed" relies on
    // finding none left over.
    InstallShellOpenHook({});
}

void TstUtil::splitToCollection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delimiters");
    QTest::addColumn<bool>("skipEmpty");
    QTest::addColumn<bool>("quoteAware");
    // Counts cuts, not pieces: 2 gives at most three pieces, 0 leaves the text whole, and -1 sets
    // no limit.
    QTest::addColumn<int>("maxSplits");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty piece kept") << "a,,b"
                                      << "," << false << false << -1 << QStringList{"a", "", "b"};
    QTest::newRow("empty piece skipped") << "a,,b"
                                         << "," << true << false << -1 << QStringList{"a", "b"};
    QTest::newRow("quoted blank does not split")
        << "x \"a b\" y"
        << " " << false << true << -1 << QStringList{"x", "a b", "y"};
    // The quote characters vanish in both modes. Quote awareness decides only whether a delimiter
    // between them still splits.
    QTest::newRow("quotes removed but blank splits when not quote-aware")
        << "x \"a b\" y"
        << " " << false << false << -1 << QStringList{"x", "a", "b", "y"};
    QTest::newRow("rest stays in the last piece")
        << "a,b,c,d"
        << "," << false << false << 2 << QStringList{"a", "b", "c,d"};
    // Skipped empty pieces do not use up the limit. The two leading commas are passed over, the
    // cut after "a" is the one allowed, and the empty piece before "b" is dropped too, leaving
    // "b,c" whole.
    QTest::newRow("empty piece after the limit is still skipped")
        << ",,a,,b,c"
        << "," << true << false << 1 << QStringList{"a", "b,c"};
    // The two ends are treated differently: a delimiter at the end adds nothing, while one at the
    // start produces an empty first piece, as the next row shows.
    QTest::newRow("trailing delimiter adds no empty piece")
        << "a,b,"
        << "," << false << false << -1 << QStringList{"a", "b"};
    QTest::newRow("leading delimiter adds an empty piece")
        << ",a"
        << "," << false << false << -1 << QStringList{"", "a"};
    // The delimiters argument is a set of single characters, not one separator string: either ";"
    // or "," splits.
    QTest::newRow("several delimiter characters")
        << "a;b,c"
        << ";," << false << false << -1 << QStringList{"a", "b", "c"};
    QTest::newRow("empty text gives nothing") << ""
                                              << "," << false << false << -1 << QStringList{};
    QTest::newRow("no splits allowed keeps everything") << "a,b"
                                                        << "," << false << false << 0 << QStringList{"a,b"};
    // A quote that is never closed runs to the end of the text, so the blanks after it no longer
    // split and the quote itself is still removed.
    QTest::newRow("unclosed quote protects the rest")
        << "a \"b c d"
        << " " << false << true << -1 << QStringList{"a", "b c d"};
}

void TstUtil::splitToCollection()
{
    QFETCH(QString, text);
    QFETCH(QString, delimiters);
    QFETCH(bool, skipEmpty);
    QFETCH(bool, quoteAware);
    QFETCH(int, maxSplits);
    QFETCH(QStringList, expected);
    QCOMPARE(SplitToCollection(text, delimiters, skipEmpty, quoteAware, maxSplits), expected);
}

void TstUtil::splitWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("quoteAware");
    QTest::addColumn<int>("maxSplits");
    QTest::addColumn<QStringList>("expected");

    // Blanks and tabs count alike, and a run of them separates only once, so neither the ends nor
    // the gaps yield empty words.
    QTest::newRow("blanks and tabs, runs collapse")
        << "  !fwd \t on   noreply " << false << -1 << QStringList{"!fwd", "on", "noreply"};
    QTest::newRow("quoted number stays one word")
        << "!fwd \"+39 333 1234567\"" << true << -1 << QStringList{"!fwd", "+39 333 1234567"};
    // With one split allowed the remainder is handed over as it stands: the gap before "me" is
    // dropped, but the two blanks inside "me  now" survive.
    QTest::newRow("command and the rest") << "!help me  now" << false << 1 << QStringList{"!help", "me  now"};
    QTest::newRow("only blanks") << " \t " << false << -1 << QStringList{};
}

void TstUtil::splitWords()
{
    QFETCH(QString, text);
    QFETCH(bool, quoteAware);
    QFETCH(int, maxSplits);
    QFETCH(QStringList, expected);
    QCOMPARE(SplitWords(text, quoteAware, maxSplits), expected);
}

void TstUtil::unquote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("quoted path") << "\"/home/u/list.CSV\""
                                 << "/home/u/list.CSV";
    // A single quote character is both first and last in its text, so a check of the two ends
    // alone would take it for a pair. Removal needs at least two characters.
    QTest::newRow("lone quote unchanged") << "\""
                                          << "\"";
    QTest::newRow("pair of quotes gives empty text") << "\"\""
                                                     << "";
    QTest::newRow("only opening quote") << "\"a"
                                        << "\"a";
    // Exactly one pair goes, so a value that was quoted twice keeps its inner quotes.
    QTest::newRow("only one pair removed") << "\"\"a\"\""
                                           << "\"a\"";
    QTest::newRow("unquoted") << "list.csv"
                              << "list.csv";
}

void TstUtil::unquote()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Unquote(text), expected);
}

void TstUtil::enclose_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no delimiter gives parentheses") << ""
                                                    << "(abc)";
    // Either half of a bracket pair selects the whole pair: ")" and "]" are closing characters
    // here, while "{" below is an opening one.
    QTest::newRow("closing parenthesis") << ")"
                                         << "(abc)";
    QTest::newRow("closing square bracket") << "]"
                                            << "[abc]";
    QTest::newRow("opening brace") << "{"
                                   << "{abc}";
    QTest::newRow("angle") << ">"
                           << "<abc>";
    QTest::newRow("single quote") << "'"
                                  << "'abc'";
    QTest::newRow("double quote") << "\""
                                  << "\"abc\"";
    // An unsupported delimiter loses the text altogether instead of returning it bare, so callers
    // have to pass one of the known characters.
    QTest::newRow("unknown delimiter gives nothing") << "|"
                                                     << "";
}

void TstUtil::enclose()
{
    QFETCH(QString, delimiter);
    QFETCH(QString, expected);
    QCOMPARE(Enclose("abc", delimiter), expected);
    // These two checks do not depend on the row; they simply repeat with each one.
    QCOMPARE(EncloseSquare("+3912"), QStringLiteral("[+3912]"));
    QCOMPARE(EncloseAngle("+3912"), QStringLiteral("<+3912>"));
}

void TstUtil::properCaseIfLower_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("all lower") << "huawei technologies"
                               << "Huawei Technologies";
    // A single capital anywhere switches the conversion off, so "ag" stays small as well. Text
    // that already has deliberate capitals is thus left alone.
    QTest::newRow("one capital keeps the text") << "SIEMENS ag"
                                                << "SIEMENS ag";
    QTest::newRow("tabs and runs of blanks") << "a\tb  c"
                                             << "A\tB  C";
    // A word starts only at the beginning or after a blank or tab. The hyphen starts none, so
    // "modem" stays small, and a leading digit does not pass the capital on to the "g".
    QTest::newRow("digits and punctuation untouched") << "3g-modem inc."
                                                      << "3g-modem Inc.";
    QTest::newRow("empty") << ""
                           << "";
}

void TstUtil::properCaseIfLower()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ProperCaseIfLower(text), expected);
}

void TstUtil::parseBool_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("True") << "True" << true;
    // The Italian word counts as true just like the English one, and in any case of letters.
    QTest::newRow("VERO") << "VERO" << true;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("-1 as stored") << "-1" << true;
    // Text that is not one of the words is judged by its leading number, and any value other than
    // zero is true: "2x" reads as 2 and "&H10" as 16.
    QTest::newRow("leading number 2x") << "2x" << true;
    QTest::newRow("fraction") << "0.5" << true;
    QTest::newRow("hex") << "&H10" << true;
    QTest::newRow("leading blank before number") << " 1" << true;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("falso") << "falso" << false;
    QTest::newRow("no") << "no" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("zero with decimals") << "0.00" << false;
    // The words must match exactly. With a blank behind it "true " is no longer the word, and
    // since it holds no number either, the result is false.
    QTest::newRow("true with blank is not the word") << "true " << false;
}

void TstUtil::parseBool()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(ParseBool(text), expected);
}

void TstUtil::val_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("integer") << "42" << 42.0;
    // Blanks are dropped before reading, even between digits, so the text becomes "1615198th..."
    // and reading stops at the "t".
    QTest::newRow("blanks anywhere ignored") << " 1 615 198th Street" << 1615198.0;
    QTest::newRow("sign and decimals") << "-12.5kg" << -12.5;
    QTest::newRow("exponent") << "1.5E3" << 1500.0;
    // An "e" counts as an exponent only if digits follow; otherwise the number ends before it.
    QTest::newRow("exponent without digits ignored") << "7e" << 7.0;
    QTest::newRow("hex") << "&HFF" << 255.0;
    // The prefix sets the base: octal 17 is 1 * 8 + 7 = 15, and hexadecimal FF above is 15 * 16 +
    // 15 = 255.
    QTest::newRow("octal") << "&O17" << 15.0;
    QTest::newRow("leading dot") << ".25" << 0.25;
    // Text without a number gives 0, so the result alone cannot tell it from a real "0".
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("sign only") << "-" << 0.0;
}

void TstUtil::val()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(Val(text), expected);
}

void TstUtil::trimAtNull_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The length is given because a conversion from a plain C string would stop at the NUL and
    // leave nothing to cut: 4 characters, the NUL and 7 more make 12.
    QTest::newRow("cut at NUL") << QString::fromLatin1("/tmp\0garbage", 12) << "/tmp";
    // The cut comes first and the trimming second, so the blanks that stood before the NUL are at
    // the end by then and go too. Leading blanks are never touched.
    QTest::newRow("trailing blanks dropped") << QString::fromLatin1("abc  \0x", 7) << "abc";
    QTest::newRow("no NUL") << "abc  "
                            << "abc";
    QTest::newRow("leading blanks kept") << "  abc"
                                         << "  abc";
}

void TstUtil::trimAtNull()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TrimAtNull(text), expected);
}

void TstUtil::escapeControlChars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    // Angle brackets in the text are not escaped themselves, so a literal "<CR>" looks the same as
    // an escaped carriage return and the conversion cannot be reversed.
    QTest::newRow("plain text unchanged") << "SMS from <+39333>: \"ok\"; 100%"
                                          << "SMS from <+39333>: \"ok\"; 100%";
    QTest::newRow("tab stays") << "a\tb"
                               << "a\tb";
    // A bare carriage return could make the rest look like a separate entry with its own time;
    // shown as <CR> it stays visibly part of the same line.
    QTest::newRow("a forged line after a lone CR") << "hi\r12:00:00  SMS(99) sent"
                                                   << "hi<CR>12:00:00  SMS(99) sent";
    QTest::newRow("CR LF and LF") << "one\r\ntwo\nthree"
                                  << "one<CR><LF>two<LF>three";
    // Only the control characters are replaced. The printable rest of each sequence stays readable
    // but no longer has any effect on a terminal.
    QTest::newRow("terminal escape sequence") << "\x1b]0;owned\x07\x1b[2J"
                                              << "<ESC>]0;owned<BEL><ESC>[2J";
    // The NUL is added as QChar(0) because a string literal would end at it when converted to
    // QString.
    QTest::newRow("Ctrl-Z, NUL, backspace, DEL") << QString("a\x1a") + QChar(0) + "\x08\x7f"
                                                 << "a<SUB><NUL><BS><DEL>";
    // Controls above ASCII are shown by their code point instead of a short name.
    QTest::newRow("C1 controls: CSI and NEL")
        << QString::fromUtf16(u"x\u009b2Jy\u0085z") << "x<U+009B>2Jy<U+0085>z";
    // These two are not control characters by category, yet they can break a line just as LF does,
    // so they are replaced as well.
    QTest::newRow("Unicode line and paragraph separators")
        << QString::fromUtf16(u"a\u2028b\u2029c") << "a<U+2028>b<U+2029>c";
    QTest::newRow("letters beyond ASCII stay") << QString::fromUtf16(u"perch\u00e9 \u20ac \U0001F600")
                                               << QString::fromUtf16(u"perch\u00e9 \u20ac \U0001F600");
    QTest::newRow("empty") << ""
                           << "";
}

void TstUtil::escapeControlChars()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const QString escaped = EscapeControlChars(text);
    QCOMPARE(escaped, shown);
    // Holds because the replacements consist of printable characters only, so a second pass finds
    // nothing to change. Text may therefore be escaped at more than one stage.
    QCOMPARE(EscapeControlChars(escaped), escaped); // escaping twice changes nothing
}

void TstUtil::defaultButtonResult_data()
{
    // The style is a sum: a small number for the button set, a multiple of 16 for the icon, and
    // 256 or 512 to make the second or third button the default. The result is the code of that
    // default button.
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("expected");

    QTest::newRow("OK only") << 0 << 1;
    QTest::newRow("OK only with critical icon and third default") << 16 + 512 << 1;
    // 1 + 256 picks the second button of OK and Cancel, so the result is 2 for Cancel. Retry and
    // Cancel with 5 + 256 gives 2 as well: the code belongs to the button, not to its position.
    QTest::newRow("OK, Cancel second default") << 1 + 256 << 2;
    QTest::newRow("Abort, Retry, Ignore third default") << 2 + 512 << 5;
    QTest::newRow("Yes, No, Cancel") << 3 + 32 << 6;
    QTest::newRow("Yes, No second default") << 4 + 256 << 7;
    QTest::newRow("Yes, No with exclamation icon") << 4 + 48 << 6;
    QTest::newRow("Retry, Cancel second default") << 5 + 256 << 2;
    // The set has two buttons but the third is asked for; 0 reports that no button matches, and an
    // unknown set does the same.
    QTest::newRow("default beyond the buttons") << 4 + 512 << 0;
    QTest::newRow("unknown button set") << 6 << 0;
    QTest::newRow("help button flag ignored") << 4 + 16384 << 6;
}

void TstUtil::defaultButtonResult()
{
    QFETCH(int, style);
    QFETCH(int, expected);
    QCOMPARE(DefaultButtonResult(style), expected);
}

void TstUtil::fullPathName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // relative to the current folder "<cwd>"

    QTest::newRow("relative") << "Data/List"
                              << "<cwd>/Data/List";
    // The ".." cancels the current folder and the "." disappears, so the result lies beside the
    // current folder, not in it.
    QTest::newRow("parent folder resolved") << "../x/./y"
                                            << "<parent>/x/y";
    QTest::newRow("absolute cleaned") << "/var//log/"
                                      << "/var/log";
    // An empty path is not taken to mean the current folder.
    QTest::newRow("empty stays empty") << ""
                                       << "";
}

void TstUtil::fullPathName()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    // The current folder is placed one level down, so that "../x" still points inside the
    // temporary folder.
    QVERIFY(QDir(dir.path()).mkpath("cwd"));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.filePath("cwd")));
    // Read back instead of reusing the path that was set, since the system may report another
    // spelling of it, for example with symbolic links resolved.
    const QString cwd = QDir::currentPath();
    expected.replace("<cwd>", cwd).replace("<parent>", QFileInfo(cwd).path());
    const QString full = FullPathName(path);
    const QString normalized = NormalizePath(path);
    // Restored before the comparisons, because a failing QCOMPARE returns immediately and would
    // leave later tests in a folder that is about to be deleted.
    QDir::setCurrent(previous);
    QCOMPARE(full, expected);
    QCOMPARE(normalized, expected);
}

void TstUtil::fileExists_onlyForFiles()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("phonebook.csv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(FileExists(file.fileName()));
    // A folder exists on disk too but does not count as a file; an empty name is likewise answered
    // with false.
    QVERIFY(!FileExists(dir.path()));
    QVERIFY(!FileExists(dir.filePath("missing.csv")));
    QVERIFY(!FileExists(QString()));
}

void TstUtil::getTempDir_hasNoTrailingSlash()
{
    QTemporaryDir dir;
    const QByteArray previous = qgetenv("TMPDIR");
    // The added slash is what the test is about: the result must equal dir.path(), which has none.
    qputenv("TMPDIR", (dir.path() + "/").toLocal8Bit());
    const QString temp = GetTempDir();
    qputenv("TMPDIR", previous);
    QCOMPARE(temp, dir.path());
}

void TstUtil::ensureFolder_createsMissingLevels()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Data/Send/2024");
    EnsureFolder(path);
    QVERIFY(QFileInfo(path).isDir());
    // Calling again for an existing folder must not raise, so callers need not check first.
    EnsureFolder(path);       // existing: nothing to do
    EnsureFolder(path + "/"); // trailing slash
    QVERIFY(QFileInfo(path).isDir());
}

void TstUtil::ensureFolder_failure_data()
{
    QTest::addColumn<QString>("path");        // under the fixture, which holds the file "blocker"
    // Differs from the requested path when a parent is at fault: for "blocker/Log/today" the error
    // names "blocker", the level that could not be made a folder.
    QTest::addColumn<QString>("failingPath"); // the folder named in the description
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a file stands where the folder should be") << "blocker"
                                                              << "blocker" << 75 << "Path/File access error";
    QTest::newRow("a file stands in the way of the parents") << "blocker/Log/today"
                                                             << "blocker" << 75 << "Path/File access error";
}

void TstUtil::ensureFolder_failure()
{
    QFETCH(QString, path);
    QFETCH(QString, failingPath);
    QFETCH(int, number);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QFile blocker(dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    try {
        EnsureFolder(dir.filePath(path));
        // Reached only if no error was raised; without it the test would pass silently in that
        // case.
        QFAIL("EnsureFolder did not raise");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), number);
        QCOMPARE(error.record().source, QStringLiteral("Vardeck"));
        QCOMPARE(error.description(),
                 "Error creating directory <" + dir.filePath(failingPath) + ">: " + reason);
    }
}

void TstUtil::shellOpen_passesTargetToHook()
{
    QString seenTarget;
    QString seenFolder;
    QObject owner;
    QObject *seenOwner = nullptr;
    // Returning true tells ShellOpen that the target was opened; false makes it raise error 440,
    // as a later test checks.
    InstallShellOpenHook([&](const QString &target, const QString &folder, QObject *window) {
        seenTarget = target;
        seenFolder = folder;
        seenOwner = window;
        return true;
    });
    ShellOpen("mailto:support@example.com?subject=Hi", "/tmp", &owner);
    QCOMPARE(seenTarget, QStringLiteral("mailto:support@example.com?subject=Hi"));
    QCOMPARE(seenFolder, QStringLiteral("/tmp"));
    // Compares addresses: the hook must get the very object that was passed to ShellOpen, as well
    // as the unchanged target and folder.
    QCOMPARE(seenOwner, &owner);
}

void TstUtil::isPlaceholderAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("placeholder");
    // The host has to be found inside a full web address, a bare name or the part after the "@",
    // and is judged by its ending without regard to case.
    QTest::newRow("web address under .example") << "https://www.kestal.example/en/" << true;
    QTest::newRow("bare host under .example") << "www.kestal.example" << true;
    QTest::newRow("mail address under .example") << "info@kestal.example" << true;
    QTest::newRow("example.com itself") << "http://example.com" << true;
    QTest::newRow("under .test, upper case") << "WWW.SHOP.TEST" << true;
    QTest::newRow("a real site") << "https://www.kestal.it/en/" << false;
    QTest::newRow("a real mail address") << "info@kestal.it" << false;
    // Whole parts of the name are compared, so "examples" does not pass for "example".
    QTest::newRow("a name that only contains the word") << "www.examples.com" << false;
    QTest::newRow("a sentence") << "Milan, Italy" << false;
    QTest::newRow("empty") << "" << false;
}

void TstUtil::isPlaceholderAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, placeholder);
    QCOMPARE(IsPlaceholderAddress(text), placeholder);
}

void TstUtil::shellOpen_failureRaises440_data()
{
    QTest::addColumn<bool>("hookInstalled");
    QTest::newRow("desktop refuses") << true;
    // A missing hook must lead to the same error as a refusing one, so a program that never
    // installs a hook gets an error instead of silence.
    QTest::newRow("no desktop hook installed") << false;
}

void TstUtil::shellOpen_failureRaises440()
{
    QFETCH(bool, hookInstalled);
    if (hookInstalled)
        InstallShellOpenHook([](const QString &, const QString &, QObject *) { return false; });
    try {
        ShellOpen("/tmp/Telvrax.log");
        QFAIL("ShellOpen did not raise");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), 440);
        QCOMPARE(
            error.description(),
            QStringLiteral("Cannot open </tmp/Telvrax.log>: it is missing, or no program on this desktop "
                           "opens that kind of file"));
    }
}

void TstUtil::sleep_keepsEventsRunning()
{
    bool timerFired = false;
    // Can fire only while an event loop runs in this thread, so a Sleep that simply blocked would
    // leave timerFired false.
    QTimer::singleShot(5, this, [&] { timerFired = true; });
    QElapsedTimer clock;
    clock.start();
    Sleep(60);
    // One millisecond less than requested, because elapsed() counts whole milliseconds.
    QVERIFY(clock.elapsed() >= 59);
    QVERIFY(timerFired);

    clock.restart();
    // Zero must return promptly; the 50 ms bound leaves room for a busy machine.
    Sleep(0);
    QVERIFY(clock.elapsed() < 50);
}

void TstUtil::doEvents_runsPendingEvents()
{
    bool ran = false;
    QMetaObject::invokeMethod(
        this, [&] { ran = true; }, Qt::QueuedConnection);
    // A queued call waits for the event loop even within the same thread, so nothing may have run
    // before DoEvents.
    QVERIFY(!ran);
    DoEvents();
    QVERIFY(ran);
}

void TstUtil::programIdentity()
{
    QCOMPARE(ProgramName(), QStringLiteral("Vardeck"));
    QCOMPARE(ProgramVersion(), QStringLiteral("2.14.0"));
    // The three numbers and the full text are separate functions; joining the numbers again guards
    // against changing one without the other.
    QCOMPARE(QStringLiteral("%1.%2.%3")
                 .arg(ProgramVersionMajor())
                 .arg(ProgramVersionMinor())
                 .arg(ProgramVersionPatch()),
             ProgramVersion());
    QCOMPARE(ProgramFolder(), QCoreApplication::applicationDirPath());
}

// The application object it creates is needed by the timer and queued-call tests and by
// applicationDirPath().
QTEST_GUILESS_MAIN(TstUtil)
#include "tst_util.moc"
