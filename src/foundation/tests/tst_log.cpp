/*
 * Tests a log file writer, and a guard that logs entry to and exit from a method, by writing into
 * a temporary folder and comparing what reaches the disk. init() gives the log a clock that reads
 * m_now, so the time stamps and the day that decides on rotation are fixed. Many tests open the
 * log, call newLines() once to step past the header, then write and call it again to get just
 * their own lines. newLines() keeps a byte offset in m_seen, so it suits one log file per test.
 */
#include "foundation/CustomErr_static.h"
#include "foundation/KestalError.h"
#include "foundation/KestalSysInfo.h"
#include "foundation/Log.h"
#include "foundation/LogMethod.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {
const QString Rule(70, QLatin1Char('/'));

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // The failure comes back as text, so a comparison shows the path that could not be read
    // instead of seeing an empty log.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<cannot read " + path.toUtf8() + ">");
    return file.readAll();
}

// The file's lines split at CR LF only, so a line ended otherwise shows up
// as a mismatch.
QStringList linesOf(const QByteArray &content)
{
    QString text = QString::fromUtf8(content);
    // The last CR LF ends a line and does not start a new one, so one is cut. A text of two ended
    // lines gives two entries; empty content, or a lone CR LF, gives none.
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    if (text.isEmpty())
        return {};
    return text.split(QStringLiteral("\r\n"));
}

void setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    // ReadWrite keeps the content, and setFileTime() needs an open file. A failing QVERIFY returns
    // from this helper alone.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}
} // namespace

class TstLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void open_writesHeader();
    void open_newFileNameAndFolder_data();
    void open_newFileNameAndFolder();
    void open_fileFromToday_appendsEmptyLineAndHeader();
    void open_fileFromEarlierDay_rotatesToBak_data();
    void open_fileFromEarlierDay_rotatesToBak();
    void open_missingFolder_raisesPathNotFound();
    void open_whileOpen_closesPreviousLog();

    void printLog_lineLayout_data();
    void printLog_lineLayout();
    void printLog_reachesDiskWithoutFlush();
    void indent_staysWithinZeroToTen();

    void entries_errorsAndWarnings_data();
    void entries_errorsAndWarnings();

    void close_writesGoodbyeAndLaterWritesDoNothing();
    void destruction_closesLog();

    void logMethod_entryAndExitLines_data();
    void logMethod_entryAndExitLines();
    void logMethod_exitLineWhenLeftThroughException();

private:
    QStringList newLines(); // lines written since the last call

    QTemporaryDir *m_dir = nullptr;
    QDateTime m_now;
    Log *m_log = nullptr;
    // Counts bytes, not lines: the end of the content that newLines() has already returned.
    qint64 m_seen = 0;
};

void TstLog::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_now = QDateTime(QDate(2024, 5, 21), QTime(9, 5, 7, 42));
    // The lambda reads m_now at each call, so a test can move time by assigning to it.
    m_log = new Log([this] { return m_now; });
    m_seen = 0;
}

void TstLog::cleanup()
{
    // The log goes first so that its file is closed before the folder is removed; Windows can
    // refuse to delete an open file. The pointer may be null here after destruction_closesLog(),
    // and deleting null does nothing.
    delete m_log;
    m_log = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

QStringList TstLog::newLines()
{
    // The whole file is read afresh each time, under the name the log still reports after
    // CloseLog().
    const QByteArray content = readAll(m_log->Filename());
    const QByteArray added = content.mid(m_seen);
    m_seen = content.size();
    return linesOf(added);
}

void TstLog::open_writesHeader()
{
    m_log->OpenLog(m_dir->path(), QString());
    QVERIFY(m_log->IsOpened());
    // The last three lines depend on the machine, so their text is taken from the running system.
    // The 42 milliseconds of m_now do not appear unless SetMillis() asks for them.
    const QStringList expected{
        "09:05:07  " + Rule,
        "09:05:07  Vardeck  2.14.0  21/05/2024",
        "09:05:07  " + Rule,
        "09:05:07  OS version = " + GetOSDescription(),
        "09:05:07  App path = " + QCoreApplication::applicationDirPath(),
        "09:05:07  Temp = " + QDir::tempPath(),
    };
    QCOMPARE(linesOf(readAll(m_log->Filename())), expected);
    // linesOf() drops a final CR LF without telling whether it was there, so the end of the last
    // line needs its own check.
    QVERIFY(readAll(m_log->Filename()).endsWith("\r\n"));
}

void TstLog::open_newFileNameAndFolder_data()
{
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("expectedName");

    QTest::newRow("empty name gives the program's log") << QString() << "Vardeck.log";
    QTest::newRow("given name") << "run.txt"
                                << "run.txt";
}

void TstLog::open_newFileNameAndFolder()
{
    QFETCH(QString, filename);
    QFETCH(QString, expectedName);

    m_log->OpenLog(m_dir->path(), filename);
    QCOMPARE(m_log->Filename(), m_dir->filePath(expectedName));
    QVERIFY(QFile::exists(m_dir->filePath(expectedName)));
    // The exact listing also shows that opening a new log leaves no .bak file behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{expectedName});
}

void TstLog::open_fileFromToday_appendsEmptyLineAndHeader()
{
    const QString path = m_dir->filePath("Vardeck.log");
    {
        // The inner block closes the file before setModified() runs; content flushed later would
        // give it a new modification time.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("08:00:00  earlier run\r\n");
    }
    // One second after midnight is nine hours old but still the same day, so the file is
    // continued.
    setModified(path, QDateTime(QDate(2024, 5, 21), QTime(0, 0, 1)));

    m_log->OpenLog(m_dir->path(), QString());

    const QStringList lines = linesOf(readAll(path));
    // One old line, one empty line and six header lines.
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines.at(0), QStringLiteral("08:00:00  earlier run"));
    QCOMPARE(lines.at(1), QString()); // the empty line has no time stamp
    QCOMPARE(lines.at(2), "09:05:07  " + Rule);
    QCOMPARE(lines.at(3), QStringLiteral("09:05:07  Vardeck  2.14.0  21/05/2024"));
    QVERIFY(!QFile::exists(path + ".bak"));
}

void TstLog::open_fileFromEarlierDay_rotatesToBak_data()
{
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<bool>("oldBakPresent");

    // This is little more than nine hours before the clock's 09:05:07, yet on the previous
    // calendar day, so the date decides and not the age.
    QTest::newRow("yesterday just before midnight")
        << QDateTime(QDate(2024, 5, 20), QTime(23, 59, 59)) << false;
    // Same day and month as the clock, one year earlier: a comparison that left out the year would
    // append.
    QTest::newRow("last year") << QDateTime(QDate(2023, 5, 21), QTime(9, 0)) << false;
    QTest::newRow("older backup is replaced") << QDateTime(QDate(2024, 5, 19), QTime(12, 0)) << true;
}

void TstLog::open_fileFromEarlierDay_rotatesToBak()
{
    QFETCH(QDateTime, modified);
    QFETCH(bool, oldBakPresent);

    const QString path = m_dir->filePath("Vardeck.log");
    const QByteArray previous = "10:00:00  previous day\r\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(previous);
    }
    setModified(path, modified);
    // The older backup has to give way to the new one. QFile::rename() does not overwrite, so an
    // existing target is a case of its own.
    if (oldBakPresent) {
        QFile bak(path + ".bak");
        QVERIFY(bak.open(QIODevice::WriteOnly));
        bak.write("two days ago\r\n");
    }

    m_log->OpenLog(m_dir->path(), QString());

    QCOMPARE(readAll(path + ".bak"), previous);
    const QStringList lines = linesOf(readAll(path));
    // Just the header: a fresh file gets no empty line in front, unlike one that is continued.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.first(), "09:05:07  " + Rule);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), (QStringList{"Vardeck.log", "Vardeck.log.bak"}));
}

void TstLog::open_missingFolder_raisesPathNotFound()
{
    try {
        m_log->OpenLog(m_dir->filePath("no/such/folder"), QString());
        QFAIL("OpenLog did not raise");
    } catch (const KestalError &error) {
        QCOMPARE(error.number(), 76);
        QCOMPARE(error.description(), QStringLiteral("Path not found"));
    }
    // A failed open leaves the log closed, and writing to it is then ignored without an error.
    QVERIFY(!m_log->IsOpened());
    m_log->PrintLog("ignored"); // closed: no effect, no failure
}

void TstLog::open_whileOpen_closesPreviousLog()
{
    m_log->OpenLog(m_dir->path(), "first.log");
    m_log->OpenLog(m_dir->path(), "second.log");
    const QStringList first = linesOf(readAll(m_dir->filePath("first.log")));
    // The second OpenLog() ends the first file with its closing line before the new one takes
    // over.
    QCOMPARE(first.last(), QStringLiteral("09:05:07  GOODBYE!"));
    QCOMPARE(m_log->Filename(), m_dir->filePath("second.log"));
}

void TstLog::printLog_lineLayout_data()
{
    QTest::addColumn<bool>("millis");
    QTest::addColumn<QString>("taskId");
    QTest::addColumn<int>("indent");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("expected");

    // A line is the stamp, two spaces, the task tag if there is one, the indent and the items.
    // Without items just the stamp and the tag remain, trailing spaces included.
    QTest::newRow("no items is a separator") << false << QString() << 0 << QStringList{} << "09:05:07  ";
    QTest::newRow("no items ignores the indent") << false << QString() << 3 << QStringList{} << "09:05:07  ";
    QTest::newRow("one item") << false << QString() << 0 << QStringList{"Lang = en"} << "09:05:07  Lang = en";
    // Each level adds two spaces, so level 2 puts four after the two that follow the stamp, and
    // two more divide the items.
    QTest::newRow("two items at indent 2")
        << false << QString() << 2 << QStringList{"A", "B"} << "09:05:07      A  B";
    QTest::newRow("milliseconds three digits")
        << true << QString() << 0 << QStringList{"x"} << "09:05:07,042  x";
    // [TX] has four characters and is padded to seven, then one space follows, which makes four
    // spaces before x.
    QTest::newRow("task tag padded to seven")
        << false << "TX" << 0 << QStringList{"x"} << "09:05:07  [TX]    x";
    QTest::newRow("task tag on a separator") << false << "TX" << 0 << QStringList{} << "09:05:07  [TX]    ";
    // [BATCH01] has nine characters and is not cut to seven. One space follows, then the two of
    // indent level 1.
    QTest::newRow("long task tag written whole")
        << false << "BATCH01" << 1 << QStringList{"x"} << "09:05:07  [BATCH01]   x";
    // The empty item is not skipped: its separators on both sides make four spaces between a and
    // b.
    QTest::newRow("empty item keeps its separators")
        << false << QString() << 0 << QStringList{"a", "", "b"} << "09:05:07  a    b";
    // A text from outside stays one line and sends nothing to a terminal.
    QTest::newRow("line breaks in an item shown by name")
        << false << QString() << 0 << QStringList{"SMS received: a\r\n09:05:08  forged\rline"}
        << "09:05:07  SMS received: a<CR><LF>09:05:08  forged<CR>line";
    QTest::newRow("terminal escapes shown by name")
        << false << QString() << 0 << QStringList{"\x1b]0;owned\x07", "\x1b[2J"}
        << "09:05:07  <ESC>]0;owned<BEL>  <ESC>[2J";
}

void TstLog::printLog_lineLayout()
{
    QFETCH(bool, millis);
    QFETCH(QString, taskId);
    QFETCH(int, indent);
    QFETCH(QStringList, items);
    QFETCH(QString, expected);

    m_log->OpenLog(m_dir->path(), QString());
    // The result is dropped on purpose: the call moves m_seen past the header, so the next one
    // returns just the line under test.
    newLines();
    m_log->SetMillis(millis);
    m_log->SetTaskID(taskId);
    m_log->Indent(indent);
    m_log->PrintLogItems(items);
    // The list of one entry also makes the test fail if an item manages to start a second line.
    QCOMPARE(newLines(), QStringList{expected});
}

void TstLog::printLog_reachesDiskWithoutFlush()
{
    m_log->OpenLog(m_dir->path(), QString());
    newLines();
    // Unlike PrintLogItems(), this takes values of mixed types; each becomes an item of its own,
    // and true is written as True.
    m_log->PrintLog("Cmd = list.csv", 42, 2.5, true);
    // Read through another handle: what a crash right now would leave.
    QCOMPARE(newLines(), QStringList{"09:05:07  Cmd = list.csv  42  2.5  True"});
}

void TstLog::indent_staysWithinZeroToTen()
{
    m_log->OpenLog(m_dir->path(), QString());
    newLines();
    // The level is cut to 10 at once and the excess is forgotten, so Unindent(3) leads to level 7
    // with 14 spaces, not to 17 cut back to 10.
    m_log->Indent(20);
    QCOMPARE(m_log->IndentLevel(), 10);
    m_log->PrintLog("deep");
    m_log->Unindent(3);
    m_log->PrintLog("less");
    m_log->Unindent(50);
    QCOMPARE(m_log->IndentLevel(), 0);
    m_log->PrintLog("flat");
    QCOMPARE(newLines(), (QStringList{"09:05:07  " + QString(20, ' ') + "deep",
                                      "09:05:07  " + QString(14, ' ') + "less", "09:05:07  flat"}));
}

void TstLog::entries_errorsAndWarnings_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("spacing"); // 0: default
    QTest::addColumn<QString>("expected");

    QTest::newRow("error record with source")
        << "err" << 53 << "Vardeck.TxFile"
        << "File not found" << 0 << "09:05:07  [!!!] Error #53 from Vardeck.TxFile: File not found";
    // -2147221497 is 7 above -2147221504. The offset is printed first, with the raw number in
    // brackets behind it.
    QTest::newRow("custom error as offset and raw number")
        << "err" << -2147221497 << ""
        << "Modem not ready" << 0 << "09:05:07  [!!!] Error #7(-2147221497): Modem not ready";
    // Number 0 leaves out the # part, and an empty source leaves out the "from" part.
    QTest::newRow("application error number 0 without source") << "app" << 0 << ""
                                                               << "x" << 0 << "09:05:07  [!!!] Error: x";
    QTest::newRow("application error number 0 with source")
        << "app" << 0 << "frmMain"
        << "x" << 0 << "09:05:07  [!!!] Error from frmMain: x";
    QTest::newRow("application error with number")
        << "app" << 1002 << "S"
        << "Wrong format" << 0 << "09:05:07  [!!!] Error #1002 from S: Wrong format";
    QTest::newRow("warning with source")
        << "warn" << 0 << "Vardeck.Sounds"
        << "no sound device" << 0 << "09:05:07  [ ! ] WARNING from Vardeck.Sounds: no sound device";
    QTest::newRow("warning without source") << "warn" << 0 << ""
                                            << "low signal" << 0 << "09:05:07  [ ! ] WARNING: low signal";
    // The marker has five characters, so a width of 8 adds three spaces where the default adds
    // one. The width of 3 in the next row adds none, and the marker is still written whole.
    QTest::newRow("wider marker column") << "warn" << 0 << ""
                                         << "w" << 8 << "09:05:07  [ ! ]   WARNING: w";
    QTest::newRow("marker column narrower than the marker") << "err" << 5 << ""
                                                            << "d" << 3 << "09:05:07  [!!!]Error #5: d";
    QTest::newRow("error text quoting the modem's answer with a CR")
        << "err" << 5 << ""
        << "bad answer\rOK" << 0 << "09:05:07  [!!!] Error #5: bad answer<CR>OK";
}

void TstLog::entries_errorsAndWarnings()
{
    QFETCH(QString, kind);
    QFETCH(int, number);
    QFETCH(QString, source);
    QFETCH(QString, text);
    QFETCH(int, spacing);
    QFETCH(QString, expected);

    m_log->OpenLog(m_dir->path(), QString());
    newLines();
    // With 0 the setter is not called, so those rows check the default of the log itself and not a
    // width of zero.
    if (spacing > 0)
        m_log->SetHeaderSpacing(spacing);
    if (kind == "err")
        m_log->PrintErr(ErrorRecord{number, source, text, {}, 0});
    else if (kind == "app")
        m_log->PrintAppErr(number, source, text);
    else
        m_log->PrintWarning(text, source);
    // An entry is followed by a line that holds just the stamp. linesOf() keeps that line because
    // it cuts no more than the final CR LF.
    QCOMPARE(newLines(), (QStringList{expected, "09:05:07  "}));
}

void TstLog::close_writesGoodbyeAndLaterWritesDoNothing()
{
    m_log->OpenLog(m_dir->path(), QString());
    newLines();
    // With the clock one minute on, the stamp 09:06:07 shows that CloseLog() asks for the time
    // anew.
    m_now = m_now.addSecs(60);
    m_log->CloseLog();
    QVERIFY(!m_log->IsOpened());
    QCOMPARE(newLines(), (QStringList{"09:06:07  ", "09:06:07  GOODBYE!"}));

    // On a closed log these calls return without an error and the file does not grow; the second
    // CloseLog() adds no second GOODBYE.
    m_log->PrintLog("after close");
    m_log->PrintErr(ErrorRecord{5, "S", "D", {}, 0});
    m_log->PrintAppErr(5, "S", "D");
    m_log->PrintWarning("W");
    m_log->Flush();
    m_log->CloseLog();
    QCOMPARE(newLines(), QStringList{});
}

void TstLog::destruction_closesLog()
{
    m_log->OpenLog(m_dir->path(), QString());
    // The name must be fetched while the log exists. Clearing the pointer afterwards keeps
    // cleanup() from deleting it twice.
    const QString path = m_log->Filename();
    delete m_log;
    m_log = nullptr;
    QCOMPARE(linesOf(readAll(path)).last(), QStringLiteral("09:05:07  GOODBYE!"));
}

void TstLog::logMethod_entryAndExitLines_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QStringList>("expected");

    // [frmMain] has nine characters and is padded to 13, so four spaces come before the arrow. The
    // line in between has no indent, as the guard leaves the level alone.
    QTest::newRow("with class name") << "frmMain"
                                     << "Form_Load"
                                     << QStringList{"09:05:07  [frmMain]    --> Form_Load()",
                                                    "09:05:07  inside",
                                                    "09:05:07  [frmMain]    <-- Form_Load() exit"};
    // Without a class name the arrow opens the line and is itself padded to eight characters.
    QTest::newRow("without class name")
        << ""
        << "Connect"
        << QStringList{"09:05:07  -->     Connect()", "09:05:07  inside", "09:05:07  <--     Connect() exit"};
    // [frmSupportWindow] has 18 characters, more than the 13 of the column, so the arrow follows
    // with no space between.
    QTest::newRow("class name longer than its column")
        << "frmSupportWindow"
        << "Load"
        << QStringList{"09:05:07  [frmSupportWindow]--> Load()", "09:05:07  inside",
                       "09:05:07  [frmSupportWindow]<-- Load() exit"};
}

void TstLog::logMethod_entryAndExitLines()
{
    QFETCH(QString, className);
    QFETCH(QString, procedure);
    QFETCH(QStringList, expected);

    m_log->OpenLog(m_dir->path(), QString());
    newLines();
    {
        // Built without a name, the guard writes its entry line at SetName() or Trace(), and its
        // exit line at the closing brace. The block must therefore end before newLines() reads the
        // file.
        LogMethod method(*m_log);
        if (className.isEmpty())
            method.SetName(procedure);
        else
            method.Trace(className, procedure);
        m_log->PrintLog("inside");
    }
    {
        LogMethod unnamed(*m_log); // never named: writes nothing
    }
    QCOMPARE(newLines(), expected);
}

void TstLog::logMethod_exitLineWhenLeftThroughException()
{
    m_log->OpenLog(m_dir->path(), QString());
    newLines();
    try {
        // This constructor writes the entry line itself. Unwinding runs the destructor before the
        // handler is entered, so the exit line is there when the file is read.
        LogMethod method(*m_log, "Journal", "Append");
        throw std::runtime_error("disk gone");
    } catch (const std::runtime_error &) {
    }
    QCOMPARE(newLines(), (QStringList{"09:05:07  [Journal]    --> Append()",
                                      "09:05:07  [Journal]    <-- Append() exit"}));
}

// Takes the place of the usual Qt test macro because the environment has to be set before
// QCoreApplication is built and takes up the locale.
int main(int argc, char **argv)
{
    // The header's date uses the system's date separator; the C locale has
    // none and falls back to "/".
    qputenv("LC_ALL", "C.UTF-8");
    // Must exist before the tests run, as open_writesHeader() asks for applicationDirPath().
    QCoreApplication app(argc, argv);
    TstLog test;
    // The result is nonzero when a test failed, and becomes the exit code of the process.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_log.moc"
