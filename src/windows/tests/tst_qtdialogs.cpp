/*
 * Tests the real dialogs in two modes, chosen by the environment variable VARDECK_DIALOG_LOG. With
 * it set, a dialog answers by itself and adds a line to the log file, which the tests read back.
 * With it unset, a modal dialog really opens and blocks the test, so each such test queues a timer
 * beforehand that acts on the dialog from inside its event loop. The closing tests check that
 * closeAll ends open dialogs and keeps later ones from appearing.
 */
#include "windows/QtDialogs.h"

#include "resources/StringTables.h"

#include "foundation/KestalResource.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs action on the message box once it is up (the box is modal, so the
// test acts from a timer inside its event loop).
// Gives up after a few hundred passes, so a box that never shows cannot
// leave a timer behind that outlives the test.
void whenBoxShows(std::function<void(QMessageBox *)> action, int attempts = 500)
{
    // The action and the count are captured by value because this call has returned by the time
    // the timer fires. What the action itself captures by reference must still outlive the wait.
    QTimer::singleShot(0, [action, attempts] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // The count falls by one with each pass, so 500 allows 501 looks before the chain ends
            // without running the action.
            if (attempts > 0)
                whenBoxShows(action, attempts - 1); // not shown yet
            return;
        }
        action(box);
    });
}

// QMessageBox::button() gives null for a button the box does not have, so callers must name one
// that belongs to the style under test.
QAbstractButton *buttonNamed(QMessageBox *box, QMessageBox::StandardButton which)
{
    return box->button(which);
}

} // namespace

// The automation hook of the real dialogs: end-to-end tests of the program
// read these lines, so their form and the answers given are a contract.
class TestQtDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void messageBoxAnswersItsDefaultButton_data();
    void messageBoxAnswersItsDefaultButton();
    void valuesAreEscapedToStayOnOneLine();
    void inputBoxAcceptsTheProposedText();
    void fileDialogAcceptsTheProposedName_data();
    void fileDialogAcceptsTheProposedName();
    void linesAccumulate();

    void shownBoxHasTheClassicButtonsIconAndDefault_data();
    void shownBoxHasTheClassicButtonsIconAndDefault();
    void helpButtonKeepsTheBoxOpen();
    void closeAll_endsTheOpenBoxAndAnswersLaterOnesUnshown_data();
    void closeAll_endsTheOpenBoxAndAnswersLaterOnesUnshown();
    void closeAll_endsDialogsOpenedOverEachOther();
    void shownFileDialog_existingOrNewFileWithoutAQuestion_data();
    void shownFileDialog_existingOrNewFileWithoutAQuestion();

private:
    QStringList logLines() const;

    QTemporaryDir m_dir;
    QString m_logPath;
};

// Qt Test calls this before each test and each data row. The folder is shared by them all and the
// log is appended to, so the old file is removed to keep earlier lines out of the next check.
void TestQtDialogs::init()
{
    QVERIFY(m_dir.isValid());
    m_logPath = m_dir.filePath("dialogs.log");
    QFile::remove(m_logPath);
    // The hook is on by default; tests that need a visible dialog unset the variable themselves,
    // and the next init() sets it again.
    qputenv("VARDECK_DIALOG_LOG", m_logPath.toUtf8());
}

void TestQtDialogs::cleanup()
{
    qunsetenv("VARDECK_DIALOG_LOG");
}

// A missing log reads as an empty list, the same as an empty one. The text ends in a line break,
// so splitting "a\n" gives "a" and an empty string, and that last piece is dropped.
QStringList TestQtDialogs::logLines() const
{
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The style is a sum of a button set, an icon and a default position: 4 + 48 is Yes/No with an
// exclamation mark, and adding 256 moves the default to the second button, which turns the answer
// from 6 into 7.
void TestQtDialogs::messageBoxAnswersItsDefaultButton_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<int>("answer");

    QTest::newRow("OK only, critical") << 16 << "OK" << 1;
    QTest::newRow("Yes/No, exclamation") << 4 + 48 << "Yes,No" << 6;
    QTest::newRow("Yes/No with No as default") << 4 + 256 << "Yes,No" << 7;
    QTest::newRow("Yes/No/Cancel with Cancel as default") << 3 + 512 << "Yes,No,Cancel" << 2;
    QTest::newRow("Abort/Retry/Ignore") << 2 << "Abort,Retry,Ignore" << 3;
    QTest::newRow("Retry/Cancel, second default") << 5 + 256 << "Retry,Cancel" << 2;
    // 16448 is 16384 for the Help button plus 64 for the information icon; the button set is 0,
    // which leaves OK as the default.
    QTest::newRow("information with Help button") << 16448 << "OK,Help" << 1;
    // 512 asks for the third button of a set that has two, so no button is the default and the
    // answer is 0 instead of the nearest match.
    QTest::newRow("default beyond the set answers 0") << 4 + 512 << "Yes,No" << 0;
}

void TestQtDialogs::messageBoxAnswersItsDefaultButton()
{
    QFETCH(int, style);
    QFETCH(QString, buttons);
    QFETCH(int, answer);

    QtDialogs dialogs;
    QCOMPARE(dialogs.messageBox("Question?", style, "Title"), answer);
    const QStringList expected{
        QString("messageBox\tstyle=%1\ttitle=Title\ttext=Question?\tbuttons=%2\tanswer=%3")
            .arg(style)
            .arg(buttons)
            .arg(answer),
    };
    QCOMPARE(logLines(), expected);
}

void TestQtDialogs::valuesAreEscapedToStayOnOneLine()
{
    QtDialogs dialogs;
    // Tabs separate the fields and a line break ends the entry, so both are written as escapes
    // inside values. The backslash is doubled so that a typed one cannot be mistaken for the start
    // of an escape.
    dialogs.messageBox("Call syntax:\n\nVardeck [<filename.csv>]\r\ntab\there \\ back", 16, "a\tb");
    QCOMPARE(logLines(),
             QStringList{"messageBox\tstyle=16\ttitle=a\\tb\ttext=Call syntax:\\n\\nVardeck [<filename.csv>]"
                         "\\r\\ntab\\there \\\\ back\tbuttons=OK\tanswer=1"});
}

void TestQtDialogs::inputBoxAcceptsTheProposedText()
{
    QtDialogs dialogs;
    // The answer is an optional, which keeps a cancelled box apart from one accepted with empty
    // text.
    QCOMPARE(dialogs.inputBox("Number:", "SMSC", "+391234"), std::optional<QString>("+391234"));
    QCOMPARE(logLines(), QStringList{"inputBox\ttitle=SMSC\ttext=Number:\tdefault=+391234\tanswer=+391234"});
}

void TestQtDialogs::fileDialogAcceptsTheProposedName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("forSaving");
    QTest::addColumn<QString>("answer");

    QTest::newRow("proposed name inside the folder") << "list.csv" << false << "/data/List/list.csv";
    // With no name proposed there is nothing to accept, so the hook answers as if the user had
    // cancelled: an empty string, not the bare folder.
    QTest::newRow("no proposed name is a cancel") << "" << true << "";
}

void TestQtDialogs::fileDialogAcceptsTheProposedName()
{
    QFETCH(QString, fileName);
    QFETCH(bool, forSaving);
    QFETCH(QString, answer);

    QtDialogs dialogs;
    Dialogs::FileRequest request{"Open list", "/data/List", fileName, "CSV files (*.csv)", forSaving};
    QCOMPARE(dialogs.fileDialog(request), answer);
    // The three values go into a single arg() call, which fills the places in one pass, so a
    // percent sign in a value is not taken for another place marker.
    QCOMPARE(logLines(), QStringList{QString("fileDialog\ttitle=Open list\tfolder=/data/List\tfile=%1\t"
                                             "filter=CSV files (*.csv)\tsave=%2\tanswer=%3")
                                         .arg(fileName, forSaving ? "1" : "0", answer)});
}

void TestQtDialogs::linesAccumulate()
{
    QtDialogs first;
    first.messageBox("one", 0, "t");
    // A second object must append to the same file, so a program that creates several still leaves
    // one complete log in order.
    QtDialogs second;
    second.messageBox("two", 0, "t");
    QCOMPARE(logLines().size(), 2);
    QVERIFY(logLines().at(1).contains("text=two"));
}

void TestQtDialogs::shownBoxHasTheClassicButtonsIconAndDefault_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<int>("answer");

    QTest::newRow("Yes/No exclamation, No default, user clicks No")
        << 4 + 48 + 256 << int(QMessageBox::Warning) << int(QMessageBox::No) << int(QMessageBox::No) << 7;
    QTest::newRow("Yes/No/Cancel question, user clicks Yes")
        << 3 + 32 << int(QMessageBox::Question) << int(QMessageBox::Yes) << int(QMessageBox::Yes) << 6;
    // The default and the clicked button differ here: Ignore is the default, Retry is clicked and
    // the answer is 4. An answer taken from the default would fail.
    QTest::newRow("Abort/Retry/Ignore critical, Ignore default, user clicks Retry")
        << 2 + 16 + 512 << int(QMessageBox::Critical) << int(QMessageBox::Ignore) << int(QMessageBox::Retry)
        << 4;
    QTest::newRow("Retry/Cancel information, user clicks Cancel")
        << 5 + 64 << int(QMessageBox::Information) << int(QMessageBox::Retry) << int(QMessageBox::Cancel)
        << 2;
}

void TestQtDialogs::shownBoxHasTheClassicButtonsIconAndDefault()
{
    QFETCH(int, style);
    QFETCH(int, icon);
    QFETCH(int, defaultButton);
    QFETCH(int, clicked);
    QFETCH(int, answer);

    // Without the variable the box is really shown, and the timer queued below is what ends it.
    qunsetenv("VARDECK_DIALOG_LOG");
    QtDialogs dialogs;
    int seenIcon = -1;
    QAbstractButton *seenDefault = nullptr;
    QAbstractButton *expectedDefault = nullptr;
    QString seenText;
    // Everything is read while the box is up, and the click comes last because it ends the box and
    // lets messageBox return.
    whenBoxShows([&](QMessageBox *box) {
        seenIcon = box->icon();
        seenDefault = box->defaultButton();
        expectedDefault = buttonNamed(box, QMessageBox::StandardButton(defaultButton));
        seenText = box->text();
        buttonNamed(box, QMessageBox::StandardButton(clicked))->click();
    });
    QCOMPARE(dialogs.messageBox("Line one\r\nLine two", style, "Title"), answer);
    QCOMPARE(seenIcon, icon);
    QVERIFY(expectedDefault);
    QCOMPARE(seenDefault, expectedDefault);
    // Callers pass line breaks as a carriage return and line feed; the box must receive plain line
    // feeds.
    QCOMPARE(seenText, QString("Line one\nLine two"));
    // init() removed the log, so its absence shows that a dialog on screen writes no line.
    QVERIFY(!QFile::exists(m_logPath));
}

void TestQtDialogs::helpButtonKeepsTheBoxOpen()
{
    qunsetenv("VARDECK_DIALOG_LOG");
    QtDialogs dialogs;
    int helpShown = 0;
    dialogs.setHelpHandler([&] { ++helpShown; });
    // OK is clicked only once the help has run and the box is up again.
    std::function<void(QMessageBox *)> clickOkAfterHelp = [&](QMessageBox *box) {
        if (helpShown == 0) {
            whenBoxShows(clickOkAfterHelp);
            return;
        }
        box->button(QMessageBox::Ok)->click();
    };
    // The first visit clicks Help and only then queues the OK click, so the answer 1 below can
    // only come after the help was shown.
    whenBoxShows([&](QMessageBox *box) {
        box->button(QMessageBox::Help)->click();
        whenBoxShows(clickOkAfterHelp);
    });
    QCOMPARE(dialogs.messageBox("See Help for more information...", 16448, "Modem type"), 1);
    QCOMPARE(helpShown, 1);
}

void TestQtDialogs::closeAll_endsTheOpenBoxAndAnswersLaterOnesUnshown_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("logged");

    // Cancel, which every caller takes as "do nothing", even for a set
    // without it: the close question's No would keep the program running.
    QTest::newRow("Yes/No, Yes default") << 4 + 48 << 2 << false;
    QTest::newRow("OK/Cancel, OK default") << 1 + 32 << 2 << false;
    // A box with OK alone still answers 1, as it offers nothing to refuse.
    QTest::newRow("OK only") << 0 + 16 << 1 << false;
    QTest::newRow("Yes/No/Cancel, automation hook on") << 3 + 32 << 2 << true;
}

void TestQtDialogs::closeAll_endsTheOpenBoxAndAnswersLaterOnesUnshown()
{
    QFETCH(int, style);
    QFETCH(int, answer);
    QFETCH(bool, logged);

    qunsetenv("VARDECK_DIALOG_LOG");
    QtDialogs dialogs;
    // The box is up and waits for a person; the operating system asks the
    // program to end.
    whenBoxShows([&](QMessageBox *) { dialogs.closeAll(); });
    QCOMPARE(dialogs.messageBox("Interrupt message sending?", style, "Title"), answer);
    QVERIFY(!QApplication::activeModalWidget());

    if (logged)
        qputenv("VARDECK_DIALOG_LOG", m_logPath.toUtf8());
    // This object is closed before it has shown anything, so the refusal must be remembered and
    // not just applied to dialogs that are open.
    QtDialogs later;
    later.closeAll();
    // A box shown now would be clicked by this timer, late.
    bool shown = false;
    // A timer fires only while an event loop runs. If the calls below return at once it never
    // does; if a message box did appear, its loop would run the timer, which clicks the box away
    // so the test fails instead of hanging.
    QTimer watch;
    watch.setSingleShot(true);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = true;
            box->buttons().first()->click();
        }
    });
    watch.start(2000);
    QCOMPARE(later.messageBox("Start sending messages?", style, "Title"), answer);
    QCOMPARE(later.inputBox("Number", "Title", "+39"), std::optional<QString>());
    QCOMPARE(later.fileDialog({"Select", m_dir.path(), "list.csv", "*.csv", false}), QString());
    QVERIFY(!shown);
    // In the last row the hook is on, yet no line may be written: after closeAll the answers
    // bypass the log as well.
    QVERIFY(!QFile::exists(m_logPath));
}

void TestQtDialogs::closeAll_endsDialogsOpenedOverEachOther()
{
    qunsetenv("VARDECK_DIALOG_LOG");
    QtDialogs dialogs;
    // Starts with a text that no answer can match, so the empty optional checked below must have
    // come from inputBox.
    std::optional<QString> inner = QStringLiteral("not answered");
    // A second dialog opened from the first one's loop, then the close.
    whenBoxShows([&](QMessageBox *) {
        // Queued before inputBox blocks, so it fires inside the input dialog's loop. It waits
        // until that dialog is the active one, which ensures both are open when closeAll is
        // called.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<QInputDialog *>(QApplication::activeModalWidget()));
            dialogs.closeAll();
        });
        inner = dialogs.inputBox("Number", "Title", "+39");
    });
    // The calls unwind from the inside out: the input box returns first, then the message box
    // beneath it answers 2.
    QCOMPARE(dialogs.messageBox("Delete the messages?", 4 + 32, "Title"), 2);
    QCOMPARE(inner, std::optional<QString>());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestQtDialogs::shownFileDialog_existingOrNewFileWithoutAQuestion_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("forSaving");
    QTest::addColumn<QString>("chosen"); // the name the user picks in the folder
    QTest::addColumn<QString>("accept"); // the accept button's word in that language

    // The chosen file already exists and the request is for saving, the case in which a file
    // dialog would normally ask about overwriting.
    QTest::newRow("journal: an existing file, English") << "en" << true << "tx.csv" << "Select";
    QTest::newRow("journal: an existing file, Italian") << "it" << true << "tx.csv" << "Scegli";
    QTest::newRow("journal: a new file") << "en" << true << "new.csv" << "Select";
    QTest::newRow("list: an existing file to open") << "en" << false << "tx.csv" << "Open";
}

void TestQtDialogs::shownFileDialog_existingOrNewFileWithoutAQuestion()
{
    QFETCH(QString, language);
    QFETCH(bool, forSaving);
    QFETCH(QString, chosen);
    QFETCH(QString, accept);
    qunsetenv("VARDECK_DIALOG_LOG"); // the real dialog
    // The language has to be in place before the dialog opens, since its labels are read while it
    // is up.
    InstallStringTables(QLocale(language));
    QTemporaryDir folder;
    QFile existing(folder.filePath("tx.csv"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    struct Seen
    {
        QString acceptLabel;
        QString fileNameLabel;
        bool asked = false; // a question box over the dialog
    } seen;
    // Waits for the file dialog in the same way as whenBoxShows, calling itself through a timer
    // for a limited number of passes. The count is captured by value because the parameter is gone
    // when the timer fires.
    std::function<void(int)> pick = [&](int attempts) {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (attempts > 0)
                QTimer::singleShot(0, [&, attempts] { pick(attempts - 1); });
            return;
        }
        seen.acceptLabel = dialog->labelText(QFileDialog::Accept);
        seen.fileNameLabel = dialog->labelText(QFileDialog::FileName);
        // A question over the dialog is refused, as a user keeping the old file would.
        whenBoxShows([&](QMessageBox *box) {
            seen.asked = true;
            box->reject();
            dialog->reject();
        });
        // The watcher for a question is queued before this, because accepting could open one in a
        // nested loop that blocks right here.
        dialog->selectFile(folder.filePath(chosen));
        // accept() is protected in QFileDialog, but as a slot it can still be called by name.
        QMetaObject::invokeMethod(dialog, "accept"); // as the accept button does
    };
    QTimer::singleShot(0, [&] { pick(500); });

    QtDialogs dialogs;
    // The request proposes tx.csv, so in the row that picks new.csv the answer must follow the
    // user's choice and not the proposal.
    Dialogs::FileRequest request{"Sent messages", folder.path(), "tx.csv", "Comma Separated Values (*.csv)",
                                 forSaving};
    const QString answer = dialogs.fileDialog(request);
    // English is restored before the checks, because a failed check returns at once and would
    // leave the other language in place for the tests that follow.
    InstallStringTables(QLocale(QLocale::English));

    QVERIFY(!seen.asked);
    QCOMPARE(answer, folder.filePath(chosen));
    QCOMPARE(seen.acceptLabel, accept);
    QCOMPARE(seen.fileNameLabel, language == "it" ? QString("Nome file:") : QString("File name:"));
}

QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
