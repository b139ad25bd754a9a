/*
 * Drives the frame that sets up the three journals (sent messages, received messages, incoming
 * calls) and checks its boxes, the settings in memory, the stored settings and the journal files
 * themselves. Choosing a mode or a separator changes the settings in memory at once;
 * cmdConfigSave_Click() stores them, and open journals take them over only when the modem
 * restarts. The fixture joins the frame to a real connection, while message boxes and file dialogs
 * are scripted. Most tests are table driven and address a journal by number, 0, 1 or 2, which
 * controlsOf() and journalOf() translate.
 */
#include "app/DataFilesFrame.h"

#include "ConnectionFixture.h"

#include "modemui/ModemConnection.h"
#include "modemui/ModemSettingsPage.h"
#include "records/AppContext.h"
#include "records/SMSStruct.h"
#include "telvrax/PhoneAddress.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "windows/ResStrings.h"

#include "foundation/ErrClone.h"
#include "foundation/KestalResource.h"
#include "foundation/LockedResource.h"
#include "testsupport/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// The date as it stands in the name of a daily file: four digits for the year and two each for
// month and day, joined by dots.
QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"));
}

// The frame filled from the string table and wired to a real connection over
// a fast simulator, as the main window wires it; the fakes record the
// message boxes and answer them from a queue (OK when it runs dry).
struct Fixture : ConnectionFixture
{
    DataFilesFrame *frame = nullptr; // owned by page
    // An alias of the session's flag, so a test that sets it changes what the frame sees through
    // the session. The base fixture is built first, so the session already exists here.
    bool &initialising = session.initialising;
    QList<std::pair<QString, int>> boxes; // prompt, style
    QStringList titles;
    QList<int> answers;

    Fixture()
    {
        // The temporary data folder starts without these, and a daily journal is created inside
        // them.
        for (const QString &folder : {context->settings().TxPath, context->settings().RxPath})
            QDir().mkpath(folder);
        frame = new DataFilesFrame;
        // The page takes ownership here, so the fixture must not delete the frame.
        page->addDataFilesFrame(frame);
        // Each control is paired with the offset of its text from base 1000. The lists get their
        // entries this way too, so choose() finds nothing before this has run.
        const QList<std::pair<QObject *, int>> entries = {
            {frame, 22},
            {frame->lblTxMode, 23},
            {frame->cmbTxMode, 24},
            {frame->lblTxFilename, 25},
            {frame->cmdSelTxFilename, 27},
            {frame->lblRxMode, 28},
            {frame->cmbRxMode, 29},
            {frame->lblRxFilename, 30},
            {frame->cmdSelRxFilename, 32},
            {frame->lblIcMode, 33},
            {frame->cmbIcMode, 34},
            {frame->lblIcFilename, 35},
            {frame->cmdSelIcFilename, 37},
            {frame->lblCsvSeparator, 38},
            {frame->cmbCsvSeparator, 39},
            {frame->cmdConfigSave, 40},
        };
        for (const auto &[control, offset] : entries)
            ApplyResStringToControl(control, 1000, offset);

        // Each box the report is asked to show ends in showMsgBox(), which records it and supplies
        // the answer.
        fakeReport.onBox = [this](const FakeReport::Box &box) {
            return showMsgBox(box.prompt, box.buttons, box.title);
        };
        session.saveSettings = [this] { context->settings().Save(); };
        // A restart really closes and opens the connection, so tests can look at the journals it
        // opened.
        session.restartModem = [this](bool quiet) { connection->RestartModem(quiet); };
        // The numbers are the same journal numbers the tests use. The connection needs label and
        // box to name the field and to put the focus there when a journal cannot be opened.
        connection->setJournalField(0, {frame->lblTxFilename, frame->txtTxFilename});
        connection->setJournalField(1, {frame->lblRxFilename, frame->txtRxFilename});
        connection->setJournalField(2, {frame->lblIcFilename, frame->txtIcFilename});
        // Comes last, when the lists are filled and the session's functions are set.
        frame->attach(*context, fakeReport, session);
    }
    // Disconnects while the frame and the recorded boxes still exist, since the callbacks set
    // above use them.
    ~Fixture() override { connection->Disconnect(); }

    int restarts() const { return int(session.restarts.size()); }
    // Records the box before answering it. With no queued answer it returns OK, so a test that
    // queues nothing agrees to a restart.
    int showMsgBox(const QString &prompt, int style, const QString &title)
    {
        boxes << std::make_pair(prompt, style);
        titles << title;
        return answers.isEmpty() ? int(Dialogs::Ok) : answers.takeFirst();
    }
    Settings &settings() { return context->settings(); }
    // Chooses the item carrying value as the user does.
    static void choose(QComboBox *combo, JournalMode mode) { choose(combo, int(mode)); }
    static void choose(QComboBox *combo, int value)
    {
        // Looks up the item by its value, not its position, since the lists of the three journals
        // do not offer the same modes.
        const int index = combo->findData(value);
        // QVERIFY2 leaves only this helper on a failure; the test is marked failed but its
        // remaining lines still run.
        QVERIFY2(index >= 0, "no such item");
        combo->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt sends only for a choice by the
        // user, so it is sent by hand.
        emit combo->activated(index);
    }
    // Reads the settings store and not the settings in memory, so it shows a change only after it
    // has been saved.
    QString stored(const QString &key) const
    {
        return context->settingsStore().ReadSetting(QStringLiteral("Vardeck"), QStringLiteral("Settings"),
                                                    key);
    }
};

// What belongs to one journal. The last two are pointers to members of Settings, so
// f.settings().*c.filename reads the current value each time and not a copy made earlier.
struct Controls
{
    QComboBox *mode;
    QLabel *label;
    QLineEdit *box;
    QToolButton *select;
    QString Settings::*filename;
    JournalMode Settings::*modeSetting;
};

// Journal 0 is sent messages, 1 received messages and any other number incoming calls. The
// pointers are valid only as long as the fixture.
Controls controlsOf(Fixture &f, int journal)
{
    DataFilesFrame *d = f.frame;
    switch (journal) {
    case 0:
        return {d->cmbTxMode,        d->lblTxFilename,      d->txtTxFilename,
                d->cmdSelTxFilename, &Settings::TxFilename, &Settings::TxMode};
    case 1:
        return {d->cmbRxMode,        d->lblRxFilename,      d->txtRxFilename,
                d->cmdSelRxFilename, &Settings::RxFilename, &Settings::RxMode};
    default:
        return {d->cmbIcMode,        d->lblIcFilename,      d->txtIcFilename,
                d->cmdSelIcFilename, &Settings::IcFilename, &Settings::IcMode};
    }
}

// Uses the same numbering as controlsOf(), so one number in a data row picks matching controls and
// journal.
Journal &journalOf(Fixture &f, int journal)
{
    if (journal == 0)
        return f.context->TxFile();
    if (journal == 1)
        return f.context->RxFile();
    return f.context->IcFile();
}

} // namespace

class TestDataFilesFrame : public QObject
{
    Q_OBJECT

private slots:
    // The tests compare prompts, titles and filters with English texts, so the tables must not
    // depend on the locale of the machine.
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }
    void modeChoice_setsFileBoxState_data();
    void modeChoice_setsFileBoxState();
    void fixedFile_dialogPerJournal_data();
    void fixedFile_dialogPerJournal();
    void fixedFile_cancelKeepsBoxText_data();
    void fixedFile_cancelKeepsBoxText();
    void fixedFile_chosenNameMadeAbsoluteWithExtension();
    void loadConfigPage_storedFixedFileOpensNoDialog();
    void loadConfigPage_unknownStoredModeLeavesListEmpty();
    void lostFocus_trimsOnlySentMessagesName_data();
    void lostFocus_trimsOnlySentMessagesName();
    void leavingEmptyBox_warnsAndKeepsFocus();
    void separatorChoice_storedAsCharacterCode_data();
    void separatorChoice_storedAsCharacterCode();
    void apply_whileDisconnected_savesAndInforms();
    void apply_whileConnected_cancelKeepsOldJournals();
    void apply_whileConnected_okReopensJournalsWithNewSettings_data();
    void apply_whileConnected_okReopensJournalsWithNewSettings();
    void journalThatCannotBeCreated_namesTheFileBox();
};

// Three states are possible: no file gives a disabled empty box, a daily file gives a read-only
// box with the computed name, and a fixed file gives a box to type in.
void TestDataFilesFrame::modeChoice_setsFileBoxState_data()
{
    QTest::addColumn<int>("journal");
    QTest::addColumn<JournalMode>("mode");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("text"); // "%D" stands for today's file
    QTest::addColumn<bool>("editableColour");

    QTest::newRow("sent, display only: box off and emptied")
        << 0 << JournalMode::Display << false << false << "" << false;
    QTest::newRow("sent, daily file: today's file, read-only")
        << 0 << JournalMode::PeriodicFile << true << true << "%D/Send/tx_" << false;
    QTest::newRow("sent, fixed file: editable, text kept")
        << 0 << JournalMode::FixedFile << true << false << "old.csv" << true;
    QTest::newRow("received, ignore: box off and emptied")
        << 1 << JournalMode::Ignore << false << false << "" << false;
    QTest::newRow("received, daily file in the received folder")
        << 1 << JournalMode::PeriodicFile << true << true << "%D/Receive/rx_" << false;
    QTest::newRow("calls, daily file shares the received folder")
        << 2 << JournalMode::PeriodicFile << true << true << "%D/Receive/ic_" << false;
    QTest::newRow("calls, fixed file: editable")
        << 2 << JournalMode::FixedFile << true << false << "old.csv" << true;
}

void TestDataFilesFrame::modeChoice_setsFileBoxState()
{
    QFETCH(int, journal);
    QFETCH(JournalMode, mode);
    QFETCH(bool, enabled);
    QFETCH(bool, readOnly);
    QFETCH(QString, text);
    QFETCH(bool, editableColour);
    Fixture f;
    const Controls c = controlsOf(f, journal);
    // A text to start from, so that each row shows whether the choice kept, emptied or replaced
    // it.
    c.box->setText(QStringLiteral("old.csv"));

    // No file is queued, so in the fixed file rows the dialog is cancelled and "old.csv" stays.
    Fixture::choose(c.mode, mode);

    // For example "%D/Send/tx_" becomes the data folder, then "/Send/tx_", the date and ".csv".
    // replace() changes text and returns it, so the += appends to the same string.
    if (text.startsWith("%D"))
        text.replace("%D", f.settings().DataPath) += today() + QStringLiteral(".csv");
    QCOMPARE(f.settings().*c.modeSetting, mode);
    QCOMPARE(c.box->isEnabled(), enabled);
    // A disabled box takes no input anyway, so its read-only flag is left open.
    if (enabled)
        QCOMPARE(c.box->isReadOnly(), readOnly);
    QCOMPARE(c.box->text(), text);
    // The setting must follow the box in each mode, also when the box is emptied.
    QCOMPARE(f.settings().*c.filename, text);
    QCOMPARE(c.label->isEnabled(), enabled);
    // The button for picking a file is of use only with a fixed file, the one mode where the name
    // is the user's.
    QCOMPARE(c.select->isEnabled(), enabled && !readOnly);
    // The ordinary background marks a box to type in; the other states have the colour of a
    // button.
    const QColor expected = QApplication::palette().color(editableColour ? QPalette::Base : QPalette::Button);
    QCOMPARE(c.box->palette().color(QPalette::Base), expected);
}

void TestDataFilesFrame::fixedFile_dialogPerJournal_data()
{
    QTest::addColumn<int>("journal");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("folder"); // under the data folder
    QTest::addColumn<QString>("initialName");
    QTest::newRow("sent messages") << 0 << "Select storage file for sent messages"
                                   << "Send"
                                   << "tx_*.csv";
    QTest::newRow("received messages") << 1 << "Select storage file for received messages"
                                       << "Receive"
                                       << "rx_*.csv";
    QTest::newRow("incoming calls") << 2 << "Select storage file for incoming calls"
                                    << "Receive"
                                    << "ic_*.csv";
}

// Choosing the fixed file mode opens the file dialog by itself, without a click on the button
// beside the box.
void TestDataFilesFrame::fixedFile_dialogPerJournal()
{
    QFETCH(int, journal);
    QFETCH(QString, folder);
    Fixture f;
    const Controls c = controlsOf(f, journal);
    const QString chosen = f.dir.filePath("journal.csv");
    // Must be queued before the mode is chosen, because the dialog is asked for and answered
    // inside that call.
    f.dialogs.queueFile(chosen);

    Fixture::choose(c.mode, JournalMode::FixedFile);

    // One dialog and no more; a second would have no queued answer and count as cancelled.
    QCOMPARE(f.dialogs.calls().size(), 1);
    const Dialogs::FileRequest request = f.dialogs.calls().at(0).fileRequest;
    // QTEST compares with the column of that name in the current row, so title and initialName
    // need no QFETCH.
    QTEST(request.title, "title");
    QCOMPARE(request.folder, f.settings().DataPath + QLatin1Char('/') + folder);
    QTEST(request.fileName, "initialName");
    QCOMPARE(request.filter, QStringLiteral("Comma Separated Values (*.csv)"));
    QVERIFY(request.forSaving); // existing or new, no question about replacing
    QCOMPARE(c.box->text(), chosen);
    QCOMPARE(f.settings().*c.filename, chosen);
    QCOMPARE(f.settings().*c.modeSetting, JournalMode::FixedFile);
}

void TestDataFilesFrame::fixedFile_cancelKeepsBoxText_data()
{
    QTest::addColumn<JournalMode>("previousMode");
    QTest::addColumn<bool>("todaysFile");
    QTest::newRow("from display only: stays empty") << JournalMode::Display << false;
    QTest::newRow("from daily file: keeps today's file") << JournalMode::PeriodicFile << true;
}

// Cancelling keeps the new mode but leaves the name the earlier mode had put in the box: nothing
// after display only, today's file after the daily file.
void TestDataFilesFrame::fixedFile_cancelKeepsBoxText()
{
    QFETCH(JournalMode, previousMode);
    QFETCH(bool, todaysFile);
    Fixture f;
    Fixture::choose(f.frame->cmbTxMode, previousMode);
    Fixture::choose(f.frame->cmbTxMode, JournalMode::FixedFile); // the scripted dialog is cancelled

    const QString expected = todaysFile ? f.context->TxFile().TodayFilename() : QString();
    // Only the second choice may open a dialog, since the other modes need no name from the user.
    QCOMPARE(f.dialogs.calls().size(), 1);
    QCOMPARE(f.frame->txtTxFilename->text(), expected);
    QCOMPARE(f.settings().TxFilename, expected);
    // The name may come from the daily file, but the box must now let the user change it.
    QVERIFY(!f.frame->txtTxFilename->isReadOnly());
}

// A bare name picked in the dialog is made absolute and given the extension: "calls" is stored as
// calls.csv in the current folder, with its full path.
void TestDataFilesFrame::fixedFile_chosenNameMadeAbsoluteWithExtension()
{
    Fixture f;
    const QString previous = QDir::currentPath();
    // The temporary folder becomes the current one, so that the relative name resolves to a known
    // place.
    QDir::setCurrent(f.dir.path());
    f.dialogs.queueFile(QStringLiteral("calls"));
    f.frame->cmdSelIcFilename_Click();
    // Restored before the comparisons, because a failing QCOMPARE returns at once and would leave
    // later tests in a folder that is about to be removed.
    QDir::setCurrent(previous);
    const QString expected = QDir(f.dir.path()).absoluteFilePath(QStringLiteral("calls.csv"));
    QCOMPARE(f.frame->txtIcFilename->text(), expected);
    QCOMPARE(f.settings().IcFilename, expected);
}

// Loading shows stored settings and must not behave like a choice by the user, who would get a
// file dialog for the fixed file mode.
void TestDataFilesFrame::loadConfigPage_storedFixedFileOpensNoDialog()
{
    Fixture f;
    const QString fixed = f.dir.filePath("sent.csv");
    f.settings().TxMode = JournalMode::FixedFile;
    f.settings().TxFilename = fixed;
    f.settings().RxMode = JournalMode::PeriodicFile;
    f.settings().IcMode = JournalMode::Display;
    // A left-over name that display only has no use for; loading must clear it from the settings.
    f.settings().IcFilename = QStringLiteral("stale.csv");
    f.settings().CsvSeparator = QLatin1Char(',');
    // Tells the frame through the session that the program is still starting.
    f.initialising = true;

    f.frame->LoadConfigPage();

    QVERIFY(f.dialogs.calls().isEmpty());
    QCOMPARE(f.frame->txtTxFilename->text(), fixed);
    QVERIFY(!f.frame->txtTxFilename->isReadOnly());
    // The item's value for the fixed file mode, the same number that is saved.
    QCOMPARE(f.frame->cmbTxMode->currentData().toInt(), 3);
    // No name was stored for the daily file, so it is worked out while loading and put in both the
    // box and the settings.
    QCOMPARE(f.frame->txtRxFilename->text(), f.context->RxFile().TodayFilename());
    QCOMPARE(f.settings().RxFilename, f.context->RxFile().TodayFilename());
    QVERIFY(!f.frame->txtIcFilename->isEnabled());
    QCOMPARE(f.settings().IcFilename, QString());
    QCOMPARE(f.frame->cmbCsvSeparator->currentData().toInt(), int(','));
}

// A mode the list does not offer selects nothing, and the stored mode and name stay as they are.
// Opening the page must not replace a setting by one the user never chose.
void TestDataFilesFrame::loadConfigPage_unknownStoredModeLeavesListEmpty()
{
    Fixture f;
    f.settings().TxMode = JournalMode::Ignore; // not offered for sent messages
    f.settings().TxFilename = QStringLiteral("kept.csv");
    f.initialising = true;
    f.frame->LoadConfigPage();
    // An index of -1 is Qt's value for a list with no current item.
    QCOMPARE(f.frame->cmbTxMode->currentIndex(), -1);
    QCOMPARE(f.settings().TxMode, JournalMode::Ignore);
    QCOMPARE(f.settings().TxFilename, QStringLiteral("kept.csv"));
}

// The three boxes differ on purpose of these rows: " a.csv " loses its blanks for sent messages
// only.
void TestDataFilesFrame::lostFocus_trimsOnlySentMessagesName_data()
{
    QTest::addColumn<int>("journal");
    QTest::addColumn<QString>("stored");
    QTest::newRow("sent messages: trimmed") << 0 << "a.csv";
    QTest::newRow("received messages: as typed") << 1 << " a.csv ";
    QTest::newRow("incoming calls: as typed") << 2 << " a.csv ";
}

void TestDataFilesFrame::lostFocus_trimsOnlySentMessagesName()
{
    QFETCH(int, journal);
    Fixture f;
    const Controls c = controlsOf(f, journal);
    // Makes the box editable first; the dialog is cancelled because no file is queued.
    Fixture::choose(c.mode, JournalMode::FixedFile);
    c.box->setText(QStringLiteral(" a.csv "));
    // The handlers are called directly, so the window need not be shown or have the focus.
    if (journal == 0)
        f.frame->txtTxFilename_LostFocus();
    else if (journal == 1)
        f.frame->txtRxFilename_LostFocus();
    else
        f.frame->txtIcFilename_LostFocus();
    QTEST(f.settings().*c.filename, "stored");
}

// Leaving a box without a name brings a warning and returns the focus to it; with a name the focus
// may go and the name is stored.
void TestDataFilesFrame::leavingEmptyBox_warnsAndKeepsFocus()
{
    Fixture f;
    f.page->show();
    QApplication::setActiveWindow(f.page.get());
    // Focus changes reach the widgets only in an active window, so the test waits for that before
    // it relies on them.
    QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
    Fixture::choose(f.frame->cmbRxMode, JournalMode::FixedFile); // cancelled dialog: box empty, focus in it
    // Blanks alone count as an empty name.
    f.frame->txtRxFilename->setText(QStringLiteral("   "));
    QTRY_VERIFY(f.frame->txtRxFilename->hasFocus());
    // A marker that differs from both the blank text and the later name, so the checks below show
    // whether a refused name was stored.
    f.settings().RxFilename = QStringLiteral("before.csv");

    f.frame->cmbCsvSeparator->setFocus(Qt::TabFocusReason);

    // Retried, so the event loop can run and deliver what the change of focus set off.
    QTRY_COMPARE(f.boxes.size(), 1);
    QCOMPARE(f.boxes.at(0),
             std::make_pair(QStringLiteral("Insert a valid filename."), int(Dialogs::Exclamation)));
    QTRY_VERIFY(f.frame->txtRxFilename->hasFocus());
    // A refused name is not stored.
    QCOMPARE(f.settings().RxFilename, QStringLiteral("before.csv"));

    f.frame->txtRxFilename->setText(QStringLiteral("rx.csv"));
    f.frame->cmbCsvSeparator->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(f.settings().RxFilename, QStringLiteral("rx.csv"));
    // Still the first warning: leaving with a name must not add another.
    QCOMPARE(f.boxes.size(), 1);
}

void TestDataFilesFrame::separatorChoice_storedAsCharacterCode_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("semicolon") << int(';');
    QTest::newRow("comma") << int(',');
    QTest::newRow("tab") << 9;
}

// The choice is in the settings as a character at once, and saving writes its decimal code, so a
// semicolon is stored as "59", a comma as "44" and a tab as "9".
void TestDataFilesFrame::separatorChoice_storedAsCharacterCode()
{
    QFETCH(int, code);
    Fixture f;
    Fixture::choose(f.frame->cmbCsvSeparator, code);
    QCOMPARE(f.settings().CsvSeparator, QChar(code));
    f.frame->cmdConfigSave_Click();
    QCOMPARE(f.stored(QStringLiteral("CsvSeparator")), QString::number(code));
}

// With no connection there are no open journals to renew, so the box has only an OK button and no
// restart follows.
void TestDataFilesFrame::apply_whileDisconnected_savesAndInforms()
{
    Fixture f;
    Fixture::choose(f.frame->cmbTxMode, JournalMode::PeriodicFile);
    f.frame->cmdConfigSave_Click();
    QCOMPARE(f.boxes.size(), 1);
    QCOMPARE(f.boxes.at(0), std::make_pair(QStringLiteral("Current file settings have been applied."),
                                           int(Dialogs::Information + Dialogs::OkOnly)));
    QCOMPARE(f.titles.at(0), QStringLiteral("File settings"));
    QCOMPARE(f.restarts(), 0);
    // The daily file mode is stored by its number.
    QCOMPARE(f.stored(QStringLiteral("TxMode")), QStringLiteral("2"));
}

// Cancel refuses the restart, not the change: the settings are saved all the same, while
// connection and journals go on as before.
void TestDataFilesFrame::apply_whileConnected_cancelKeepsOldJournals()
{
    Fixture f;
    f.connection->Connect(true);
    QCOMPARE(f.modem.State(), ModemState::Ready);
    Fixture::choose(f.frame->cmbTxMode, JournalMode::PeriodicFile);
    // Queued before the click, since an empty queue would answer OK and restart the modem.
    f.answers << Dialogs::Cancel;

    f.frame->cmdConfigSave_Click();

    QCOMPARE(f.boxes.size(), 1);
    QCOMPARE(f.boxes.at(0).first,
             QStringLiteral("Current file settings have been applied.\r\n\r\n"
                            "The modem will be restarted in order to activate changes..."));
    QCOMPARE(f.boxes.at(0).second, int(Dialogs::Information + Dialogs::OkCancel));
    QCOMPARE(f.restarts(), 0);
    QCOMPARE(f.modem.State(), ModemState::Ready);
    QVERIFY(!f.context->TxFile().IsOpen()); // display only until the next start
    QCOMPARE(f.stored(QStringLiteral("TxMode")), QStringLiteral("2"));
}

void TestDataFilesFrame::apply_whileConnected_okReopensJournalsWithNewSettings_data()
{
    QTest::addColumn<int>("journal");
    QTest::addColumn<JournalMode>("mode");
    QTest::addColumn<int>("separator");
    QTest::addColumn<QString>("file"); // "%D" today's file; a name: the fixed file under the temporary folder

    QTest::newRow("sent, daily file, comma") << 0 << JournalMode::PeriodicFile << int(',') << "%D";
    QTest::newRow("sent, fixed file, tab") << 0 << JournalMode::FixedFile << 9 << "sent.csv";
    QTest::newRow("sent, display only: no file") << 0 << JournalMode::Display << int(';') << "";
    QTest::newRow("received, daily file, semicolon") << 1 << JournalMode::PeriodicFile << int(';') << "%D";
    QTest::newRow("received, ignore: no file") << 1 << JournalMode::Ignore << int(';') << "";
    QTest::newRow("calls, fixed file, comma") << 2 << JournalMode::FixedFile << int(',') << "calls.csv";
}

// Connects first with the default settings and changes them afterwards, so the journal can only
// have its new state through the restart.
void TestDataFilesFrame::apply_whileConnected_okReopensJournalsWithNewSettings()
{
    QFETCH(int, journal);
    QFETCH(JournalMode, mode);
    QFETCH(int, separator);
    QFETCH(QString, file);
    Fixture f;
    f.connection->Connect(true);
    const Controls c = controlsOf(f, journal);
    Journal &target = journalOf(f, journal);
    // Only the fixed file mode asks for a name, and the answer has to wait in the queue before the
    // mode is chosen.
    if (mode == JournalMode::FixedFile)
        f.dialogs.queueFile(f.dir.filePath(file));
    Fixture::choose(c.mode, mode);
    Fixture::choose(f.frame->cmbCsvSeparator, separator);

    f.frame->cmdConfigSave_Click(); // OK: restart

    QCOMPARE(f.restarts(), 1);
    QCOMPARE(f.modem.State(), ModemState::Ready);
    // Display only and ignore open no file, so there is nothing to write or read back.
    if (file.isEmpty()) {
        QVERIFY(!target.IsOpen());
        return;
    }
    const QString expected = file == "%D" ? target.TodayFilename() : f.dir.filePath(file);
    QVERIFY(target.IsOpen());
    QCOMPARE(target.Filename(), expected);

    // A record written now uses the separator chosen.
    if (journal == 2) {
        f.context->IcFile().WriteRecord(QStringLiteral("Anna"), PhoneAddress());
    } else {
        SMSStruct record;
        record.SetMsgType(journal == 0 ? SMSStruct::SentMessage : SMSStruct::ReceivedMessage);
        record.SetBody(QStringLiteral("hi"));
        if (journal == 0)
            f.context->TxFile().WriteRecord(record);
        else
            f.context->RxFile().WriteRecord(record);
    }
    // Closed before reading, so that the record is in the file and not still in a buffer.
    target.CloseFile();
    QFile written(expected);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(written.readAll());
    const QString kind = journal == 0 ? "\"MO\"" : journal == 1 ? "\"MT\"" : "\"IC\"";
    // The kind must stand between two of the chosen separators: a sent message with a comma gives
    // ,"MO", in the line. Text fields are quoted, so the quotes belong to the match.
    QVERIFY2(line.contains(QChar(separator) + kind + QChar(separator)), qPrintable(line));
}

// A journal that cannot be opened must not cost the connection; the user gets one warning that
// quotes the label of the field and finds the focus in its box.
void TestDataFilesFrame::journalThatCannotBeCreated_namesTheFileBox()
{
    Fixture f;
    f.page->show();
    QApplication::setActiveWindow(f.page.get());
    QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
    Fixture::choose(f.frame->cmbTxMode, JournalMode::FixedFile);
    // Typed by hand: a folder that does not exist.
    f.frame->txtTxFilename->setText(f.dir.filePath("missing/sent.csv"));
    // Stores the typed name, which the connection will use; setText() alone changes only the box.
    f.frame->txtTxFilename_LostFocus();
    // Takes the focus elsewhere, so the last check proves that the failure brought it back.
    f.frame->cmbCsvSeparator->setFocus();
    // Drops boxes from the set-up, so the count below covers the connection alone.
    f.boxes.clear();

    f.connection->Connect(true);

    QCOMPARE(f.modem.State(), ModemState::Ready); // the connection stays open
    QVERIFY(!f.context->TxFile().IsOpen());
    QCOMPARE(f.boxes.size(), 1);
    QCOMPARE(f.boxes.at(0), std::make_pair(QStringLiteral("Insert a valid filename into \"to file:\"."),
                                           int(Dialogs::Exclamation)));
    QTRY_VERIFY(f.frame->txtTxFilename->hasFocus());
}

QTEST_MAIN(TestDataFilesFrame)
#include "tst_datafilesframe.moc"
