/*
 * Checks how error records are classified, worded, copied, thrown and shown to the user. Plain
 * value tests cover the custom number range, the text form, ErrClone and ReRaise. The dialog tests
 * run ShowErrorDialog against a scripted FakeDialogs and a real Log in a temporary directory, then
 * compare the recorded boxes with the lines read back from the log file. Program exit is passed in
 * as a callback, so the tests can observe it without ending the process.
 */
#include "foundation/CustomErr_static.h"
#include "foundation/Dialogs.h"
#include "foundation/ErrClone.h"
#include "foundation/ErrorDialog.h"
#include "foundation/KestalError.h"
#include "foundation/Log.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {
// Records message boxes and answers with a fixed code; onShow runs while the
// box is "open", as events handled during a modal dialog would.
class FakeDialogs : public Dialogs
{
public:
    struct Box
    {
        QString prompt;
        int style;
        QString title;
    };

    // The box is recorded before onShow runs, so a nested call made from onShow finds this one
    // already in the list. The answer is read last, which lets onShow change it.
    int messageBox(const QString &prompt, int style, const QString &title) override
    {
        boxes.append({prompt, style, title});
        if (onShow)
            onShow();
        return answer;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    QString fileDialog(const FileRequest &) override { return QString(); }

    QList<Box> boxes;
    int answer = Ok;
    std::function<void()> onShow;
};

QStringList logLinesAfterHeader(const QString &path)
{
    QFile file(path);
    // A marker line instead of an empty list keeps an unreadable file from passing as a log
    // without entries.
    if (!file.open(QIODevice::ReadOnly))
        return {"<cannot read>"};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    lines.removeLast(); // after the final CR LF
    // The first six lines are the header written when the log is opened. A change in the header's
    // length must be followed here, or the comparisons below shift.
    return lines.mid(6);
}
} // namespace

class TstErrors : public QObject
{
    Q_OBJECT

private slots:
    void isCustomError_data();
    void isCustomError();
    void textForm_data();
    void textForm();

    void errClone_cloneThenToErrKeepsEveryField();
    void errClone_helpContextIsKeptAsText();
    void errClone_getInstanceAndRaise();
    void reRaise_carriesAllFiveFields();

    void errorDialog_showsAndLogs_data();
    void errorDialog_showsAndLogs();
    void errorDialog_exitsOnlyOnAbortWhenAsked_data();
    void errorDialog_exitsOnlyOnAbortWhenAsked();
    void errorDialog_reentryShowsAndLogsNothing();
};

void TstErrors::isCustomError_data()
{
    QTest::addColumn<qint32>("number");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<qint32>("offset");

    // The custom range holds 65536 numbers, and the offset is the distance from its first:
    // -2147155969 + 2147221504 = 65535. Outside the range CustomErrorOffset returns the number
    // unchanged, so callers need IsCustomError to tell the two cases apart.
    QTest::newRow("first custom number") << qint32(-2147221504) << true << 0;
    QTest::newRow("last custom number") << qint32(-2147155969) << true << 65535;
    QTest::newRow("one below the range") << qint32(-2147221505) << false << qint32(-2147221505);
    QTest::newRow("one above the range") << qint32(-2147155968) << false << qint32(-2147155968);
    QTest::newRow("no error") << 0 << false << 0;
    QTest::newRow("program's own number") << 1002 << false << 1002;
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, and the minus sign is
    // not part of the literal.
    QTest::newRow("lowest 32-bit number") << qint32(-2147483647 - 1) << false << qint32(-2147483647 - 1);
}

void TstErrors::isCustomError()
{
    QFETCH(qint32, number);
    QFETCH(bool, custom);
    QFETCH(qint32, offset);
    QCOMPARE(IsCustomError(number), custom);
    QCOMPARE(CustomErrorOffset(number), offset);
}

void TstErrors::textForm_data()
{
    QTest::addColumn<qint32>("number");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");

    QTest::newRow("number with source") << 53 << "S"
                                        << "D"
                                        << "Error #53 from S: D";
    QTest::newRow("no error, no source") << 0 << ""
                                         << "x"
                                         << "Error #0: x";
    // A custom error shows its offset first and the raw number in brackets: -2147221497 +
    // 2147221504 = 7. An empty source drops the word "from" as well.
    QTest::newRow("custom offset 7 without source") << qint32(-2147221497) << ""
                                                    << "D"
                                                    << "Error #7(-2147221497): D";
    QTest::newRow("custom with source") << qint32(-2147209400) << "Telvrax.Modem"
                                        << "Timeout"
                                        << "Error #12104(-2147209400) from Telvrax.Modem: Timeout";
    // The colon and the blank after it stay even when nothing follows.
    QTest::newRow("empty description") << 5 << "S"
                                       << ""
                                       << "Error #5 from S: ";
}

void TstErrors::textForm()
{
    QFETCH(qint32, number);
    QFETCH(QString, source);
    QFETCH(QString, description);
    QFETCH(QString, expected);

    // The record carries help data and the ErrClone below is built without any, yet both must give
    // the same text: help fields do not appear in it, and the two formatters must stay in step.
    QCOMPARE(ErrToString(ErrorRecord{number, source, description, "help.chm", 12}), expected);
    QCOMPARE(ErrClone::GetInstance(number, source, description).ToString(), expected);
}

void TstErrors::errClone_cloneThenToErrKeepsEveryField()
{
    const ErrorRecord original{-2147221497, "Telvrax", "Modem not ready", "Vardeck_en.html", 11012};
    ErrClone copy;
    copy.Clone(original);
    QCOMPARE(copy.ToErr(), original);

    // Clone also accepts another ErrClone, and a second copy must lose nothing against the
    // original record.
    ErrClone second;
    second.Clone(copy);
    QCOMPARE(second.ToErr(), original);
    QVERIFY(!second.isEmpty());
    QVERIFY(ErrClone().isEmpty());
    QCOMPARE(ErrClone().ToErr(), ErrorRecord());
}

void TstErrors::errClone_helpContextIsKeptAsText()
{
    ErrClone copy;
    copy.Clone(ErrorRecord{5, "S", "D", {}, -12});
    QCOMPARE(copy.HelpContext(), QStringLiteral("-12"));
    // Any text can be stored, and it becomes a number only in ToErr. Text that is no number yields
    // 0 there without an error, while blanks around a number do no harm.
    copy.SetHelpContext("not a number");
    QCOMPARE(copy.ToErr().helpContext, 0);
    copy.SetHelpContext(" 40 ");
    QCOMPARE(copy.ToErr().helpContext, 40);
}

void TstErrors::errClone_getInstanceAndRaise()
{
    const ErrClone copy = ErrClone::GetInstance(1002, "S", "D", QString(), 0);
    QCOMPARE(copy.ToString(), QStringLiteral("Error #1002 from S: D"));
    try {
        copy.Raise();
        // Reached only if Raise comes back to its caller, which would otherwise pass unnoticed.
        QFAIL("Raise returned");
    } catch (const KestalError &error) {
        // The extra parentheses keep the commas inside the braces from being read as macro
        // arguments.
        QCOMPARE(error.record(), (ErrorRecord{1002, "S", "D", {}, 0}));
    }
}

void TstErrors::reRaise_carriesAllFiveFields()
{
    ErrorRecord amended{76, "Vardeck", "Path not found", "help.html", 7};
    // The way to add context to an error: change the description of a copy, then throw it again
    // with number, source and help fields untouched.
    amended.description = "Error creating directory </x>: " + amended.description;
    try {
        ReRaise(amended);
        QFAIL("ReRaise returned");
    } catch (const KestalError &error) {
        QCOMPARE(error.record(), amended);
    }
}

void TstErrors::errorDialog_showsAndLogs_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("expectedTitle");
    QTest::addColumn<QString>("expectedWord");

    QTest::newRow("OK box titled with the source") << "Vardeck.Settings" << 0 << 1 << "Vardeck.Settings"
                                                   << "OK";
    QTest::newRow("empty source becomes the program name") << "" << 0 << 1 << "Vardeck"
                                                           << "OK";
    QTest::newRow("retry chosen") << "S" << 2 << 4 << "S"
                                  << "Retry";
    // A code without a known word is still returned to the caller; the log line then ends after
    // "User chooses" and its blanks.
    QTest::newRow("no answer word for an unknown code") << "S" << 0 << 9 << "S"
                                                        << "";
}

void TstErrors::errorDialog_showsAndLogs()
{
    QFETCH(QString, source);
    QFETCH(int, buttons);
    QFETCH(int, answer);
    QFETCH(QString, expectedTitle);
    QFETCH(QString, expectedWord);

    // Declared before the log, so the directory is removed only after the log object is destroyed.
    QTemporaryDir dir;
    // A fixed clock gives every entry the same time, 03:04:05, so whole lines can be compared.
    Log log([] { return QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)); });
    log.OpenLog(dir.path(), QString());
    FakeDialogs dialogs;
    dialogs.answer = answer;

    const ErrorRecord error{76, source, "Error creating directory </data>: Path not found", {}, 0};
    const int result = ShowErrorDialog(dialogs, log, error, buttons, false, [] {});

    QCOMPARE(result, answer);
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.boxes[0].prompt, error.description);
    QCOMPARE(dialogs.boxes[0].title, expectedTitle);
    // The style is a sum of the button set and the icon, so the caller passes only the buttons.
    QCOMPARE(dialogs.boxes[0].style, buttons + Dialogs::Exclamation);
    // Exactly four entries are expected, in this order. The third has a time but no text, and the
    // error line names the title shown, so an empty source is logged as Vardeck.
    QCOMPARE(logLinesAfterHeader(log.Filename()),
             (QStringList{"03:04:05  Error dialog",
                          "03:04:05  [!!!] Error #76 from " + expectedTitle + ": " + error.description,
                          "03:04:05  ", "03:04:05  User chooses  " + expectedWord}));
}

void TstErrors::errorDialog_exitsOnlyOnAbortWhenAsked_data()
{
    QTest::addColumn<bool>("exitOnAbort");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("terminated");

    // Termination needs both the caller's request and the answer Abort (3); the other rows each
    // take away one of the two.
    QTest::newRow("abort with exit asked") << true << 3 << true;
    QTest::newRow("abort without exit asked") << false << 3 << false;
    QTest::newRow("ignore with exit asked") << true << 5 << false;
}

void TstErrors::errorDialog_exitsOnlyOnAbortWhenAsked()
{
    QFETCH(bool, exitOnAbort);
    QFETCH(int, answer);
    QFETCH(bool, terminated);

    QTemporaryDir dir;
    Log log;
    log.OpenLog(dir.path(), QString());
    FakeDialogs dialogs;
    dialogs.answer = answer;
    int terminations = 0;
    QStringList linesAtExit;
    const int result = ShowErrorDialog(dialogs, log, ErrorRecord{5, "S", "D", {}, 0},
                                       Dialogs::AbortRetryIgnore, exitOnAbort, [&] {
                                           ++terminations;
                                           // Read inside the callback, because a real exit would
                                           // not return: whatever is not in the file by now would
                                           // be lost.
                                           linesAtExit = logLinesAfterHeader(log.Filename());
                                       });
    // This callback does return, and ShowErrorDialog must then still hand back the answer.
    QCOMPARE(result, answer);
    QCOMPARE(terminations, terminated ? 1 : 0);
    // Without termination the list stays empty, and last() must not be called on an empty list.
    if (terminated) // the choice is logged before the program ends
        QVERIFY(linesAtExit.last().endsWith("User chooses  Abort"));
}

void TstErrors::errorDialog_reentryShowsAndLogsNothing()
{
    QTemporaryDir dir;
    Log log;
    log.OpenLog(dir.path(), QString());
    FakeDialogs dialogs;
    // Starts at a value other than the expected 0, so the check below also proves that the nested
    // call took place.
    int innerResult = -1;
    bool nested = false;
    dialogs.onShow = [&] {
        // Limits the nesting to one level; should the guard in ShowErrorDialog fail, the test
        // reports an extra box instead of recursing without end.
        if (nested)
            return;
        nested = true;
        innerResult = ShowErrorDialog(dialogs, log, ErrorRecord{6, "Inner", "second", {}, 0}, 0, true, [] {});
    };

    ShowErrorDialog(dialogs, log, ErrorRecord{5, "Outer", "first", {}, 0}, 0, false, [] {});

    // A suppressed call returns 0, which is none of the answer codes used in these tests, and its
    // error leaves no trace in the log.
    QCOMPARE(innerResult, 0);
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.boxes[0].title, QStringLiteral("Outer"));
    const QStringList lines = logLinesAfterHeader(log.Filename());
    QCOMPARE(lines.filter("Error dialog").size(), 1);
    QCOMPARE(lines.filter("second").size(), 0);

    // The guard is lifted once the first box is closed.
    ShowErrorDialog(dialogs, log, ErrorRecord{7, "Later", "third", {}, 0}, 0, false, [] {});
    // Outer and Later make two boxes. The nested flag is still set, so onShow returned at once
    // this time.
    QCOMPARE(dialogs.boxes.size(), 2);
}

QTEST_GUILESS_MAIN(TstErrors)
#include "tst_errors.moc"
