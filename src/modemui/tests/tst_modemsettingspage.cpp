/*
 * Exercises the modem settings page without a connection: a test sets a control or a setting,
 * calls the page's handler or sends real input, and compares the other side. Settings and controls
 * are separate copies joined by LoadConfigPage in one direction and the handlers in the other, and
 * the tests check both. The scripted dialogs record message boxes, so a refusal or warning is
 * counted, not shown. The table-driven tests take their rows from the function of the same name
 * ending in _data.
 */
#include "modemui/ModemSettingsPage.h"

#include "records/AppContext.h"
#include "telvrax/Modem.h"
#include "resources/StringTables.h"
#include "windows/ResStrings.h"

#include "testsupport/ScriptedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Members are destroyed in reverse order, so the page goes before the context it refers to, and
// both go before the dialogs and the folder. Keep this order when adding members.
struct Fixture
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<ModemSettingsPage> page;

    Fixture()
    {
        context = std::make_unique<AppContext>(
            AppContext::Folders{dir.filePath("bin"), dir.filePath("config"), dir.filePath("user")});
        context->setDialogs(&dialogs);
        context->settings().Load();
        page = std::make_unique<ModemSettingsPage>(*context);
        // The strings come from the tables installed at this moment, so a test for another
        // language must install its tables before making the fixture.
        const ResStringTable table{{page->lblModemType, 4},
                                   {page->cmbModemType, 5},
                                   {page->lblCommPort, 7},
                                   {page->cmbAlertMode, 16}};
        ApplyResStrings(page.get(), 1000, table);
    }
    Settings &settings() { return context->settings(); }
};

} // namespace

class TestModemSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InstallStringTables(QLocale(QLocale::English)); }

    void modemType_storesNumberAndFirstItemOfItComesBack();
    void modemType_everyListedTypeIsKnownToTheComponent_data();
    void modemType_everyListedTypeIsKnownToTheComponent();
    void modemType_simulatorDisablesThePort_data();
    void modemType_simulatorDisablesThePort();
    void modemType_gatewayShowsItsAddressInThePortBox();
    void portList_keepsAStoredPortTheSystemDoesNotReport();
    void portValidate_data();
    void portValidate();
    void prefixValidate_data();
    void prefixValidate();
    void prefixLostFocus_plusAloneMeansNone();
    void leavingAnInvalidPort_refusesAndKeepsTheFocus();
    void helpBoxes_data();
    void helpBoxes();
    void loadConfigPage_showsTheSettings();
    void allowedSenders_typedTextIsTheStoredForm_data();
    void allowedSenders_typedTextIsTheStoredForm();
    void remoteControlOn_warnsWhileNobodyIsAllowed_data();
    void remoteControlOn_warnsWhileNobodyIsAllowed();
};

void TestModemSettingsPage::modemType_storesNumberAndFirstItemOfItComesBack()
{
    Fixture f;
    const int dp2 = f.page->cmbModemType->findText("Nokia Series 40 (dp2.0)");
    // Rules out both a missing text, for which findText gives -1, and the first item, which is
    // selected again below.
    QVERIFY(dp2 > 0);
    f.page->cmbModemType->setCurrentIndex(dp2);
    f.page->cmbModemType_Click();
    QCOMPARE(f.settings().ModemType, 40);

    // Moves the selection away, so the item found afterwards was chosen by LoadConfigPage.
    f.page->cmbModemType->setCurrentIndex(0);
    f.page->LoadConfigPage();
    QCOMPARE(f.page->cmbModemType->currentText(), QStringLiteral("Nokia Series 40 (dp1.0)"));
}

// The list's texts come from the language's own table, so a wrong type number could sit in one
// language alone.
void TestModemSettingsPage::modemType_everyListedTypeIsKnownToTheComponent_data()
{
    QTest::addColumn<QLocale>("language");
    QTest::newRow("English") << QLocale(QLocale::English);
    QTest::newRow("Italian") << QLocale(QLocale::Italian);
}

void TestModemSettingsPage::modemType_everyListedTypeIsKnownToTheComponent()
{
    // A type offered on the page without a profile or a backend would run as a generic modem, and
    // telvrax would refuse the type the page stored.
    QFETCH(QLocale, language);
    InstallStringTables(language);
    // A failed check returns from the function early; the guard puts English back even then, as
    // the tests after this one compare English texts.
    const auto restore = qScopeGuard([] { InstallStringTables(QLocale(QLocale::English)); });
    Fixture f;
    const QComboBox *types = f.page->cmbModemType;
    // An empty or truncated list would otherwise pass the loop without being noticed.
    QVERIFY(types->count() > 20);
    for (int i = 0; i < types->count(); ++i) {
        bool isNumber = false;
        // toInt gives 0 for an item without data, and 0 is itself a listed type. The flag tells
        // the two apart.
        const int type = types->itemData(i).toInt(&isNumber);
        QVERIFY2(isNumber && Modem::IsKnownType(type), qPrintable(types->itemText(i)));
    }
    // Shows that IsKnownType can say no, without which the loop would prove nothing.
    QVERIFY(!Modem::IsKnownType(99));
}

// The simulator (-1) and the gateway (100) use no serial port, so the box and its label are
// disabled for them.
void TestModemSettingsPage::modemType_simulatorDisablesThePort_data()
{
    QTest::addColumn<int>("modemType");
    QTest::addColumn<bool>("portEnabled");
    QTest::newRow("simulator") << -1 << false;
    QTest::newRow("SMS gateway") << 100 << false;
    QTest::newRow("profile from Telvrax.ini") << 0 << true;
    QTest::newRow("Huawei") << 15 << true;
}

void TestModemSettingsPage::modemType_simulatorDisablesThePort()
{
    QFETCH(int, modemType);
    QFETCH(bool, portEnabled);
    Fixture f;
    f.page->cmbModemType->setCurrentIndex(f.page->cmbModemType->findData(modemType));
    // Called by hand, so the test does not depend on which signal of the combo box the page
    // listens to.
    f.page->cmbModemType_Click();
    QCOMPARE(f.page->cmbModemPort->isEnabled(), portEnabled);
    QCOMPARE(f.page->lblCommPort->isEnabled(), portEnabled);
}

// The gateway's host and port come from an ini file in the user's configuration folder, which the
// test moves to a temporary one. The port box then shows them joined by a colon, as plain display
// that must not reach CommPort.
void TestModemSettingsPage::modemType_gatewayShowsItsAddressInThePortBox()
{
    QTemporaryDir config;
    QVERIFY(QDir().mkpath(config.filePath("Vardeck")));
    QFile ini(config.filePath("Vardeck/Telvrax.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Smpp]\nHost=smsc.example.net\nPort=3700\nSystemId=acme\n");
    ini.close();
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    // Set before the fixture exists, so that whatever reads the configuration folder from here on
    // finds the test's file.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", previous); });

    Fixture f;
    // Port 4 is stored before the list is filled, so COM4 is in the list even on a machine without
    // such a port.
    f.settings().CommPort = 4;
    f.page->FillPortList();
    f.settings().ModemType = 100;
    f.page->LoadConfigPage();
    QCOMPARE(f.page->cmbModemType->currentText(), QStringLiteral("SMS gateway (SMPP 3.4)"));
    QCOMPARE(f.page->cmbModemPort->currentText(), QStringLiteral("smsc.example.net:3700"));
    QVERIFY(!f.page->cmbModemPort->isEnabled());

    // Back to a modem: its port again, and the stored port untouched.
    f.page->cmbModemType->setCurrentIndex(f.page->cmbModemType->findData(15));
    f.page->cmbModemType_Click();
    QCOMPARE(f.page->cmbModemPort->currentText(), QStringLiteral("COM4"));
    QVERIFY(f.page->cmbModemPort->isEnabled());
    QCOMPARE(f.settings().CommPort, qint16(4));
}

// A stored port that the system does not report is added at the end of the list, so that opening
// the page does not lose it.
void TestModemSettingsPage::portList_keepsAStoredPortTheSystemDoesNotReport()
{
    Fixture f;
    f.settings().CommPort = 4321;
    f.page->FillPortList();
    f.page->SelectPort();
    QCOMPARE(f.page->cmbModemPort->itemText(f.page->cmbModemPort->count() - 1), QStringLiteral("COM4321"));
    QCOMPARE(f.page->cmbModemPort->currentText(), QStringLiteral("COM4321"));
    // Listed once, even when filled again.
    f.page->FillPortList();
    // findText gives the first match. If that is also the last item, the port cannot be listed
    // twice.
    QCOMPARE(f.page->cmbModemPort->findText("COM4321"), f.page->cmbModemPort->count() - 1);
}

// A port needs "COM" in either case and a number directly after it; text behind the number is
// ignored, so "COM12 (USB)" gives 12. The refused rows expect 1, the value stored beforehand.
void TestModemSettingsPage::portValidate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("port");
    QTest::newRow("lower case") << "com7" << true << 7;
    QTest::newRow("trailing text") << "COM12 (USB)" << true << 12;
    QTest::newRow("number alone") << "7" << false << 1;
    QTest::newRow("no digit after COM") << "COMx" << false << 1;
    QTest::newRow("empty") << "" << false << 1;
    // The setting is a qint16, so 32767 is the last number that fits and 32768 the first that does
    // not. The row with 99999999999 exceeds even 32 bits, where a careless conversion could wrap
    // round to a valid port.
    QTest::newRow("highest 16-bit port") << "COM32767" << true << 32767;
    QTest::newRow("beyond 16 bits") << "COM40000" << false << 1;
    QTest::newRow("just beyond 16 bits") << "COM32768" << false << 1;
    QTest::newRow("far beyond 32 bits") << "COM99999999999" << false << 1;
}

void TestModemSettingsPage::portValidate()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, port);
    Fixture f;
    f.settings().CommPort = 1;
    f.page->cmbModemPort->setEditText(text);
    QCOMPARE(f.page->cmbModemPort_Validate(), accepted);
    QCOMPARE(int(f.settings().CommPort), port);
    const auto boxes = f.dialogs.messageBoxes();
    // A refusal shows one box, and an accepted port shows none.
    QCOMPARE(boxes.size(), accepted ? 0 : 1);
    if (!accepted) {
        QCOMPARE(boxes.first().prompt, QStringLiteral("Insert a valid Serial port number."));
        QCOMPARE(boxes.first().style, 48);
    }
}

// Blanks around the prefix are cut off, and a plus may stand only in front. The refused rows
// expect "+41", the value stored before the check.
void TestModemSettingsPage::prefixValidate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plus and digits") << "+39" << true << "+39";
    QTest::newRow("digits alone") << "39" << true << "39";
    QTest::newRow("surrounding blanks") << " +44 " << true << "+44";
    // A lone plus has no digits and is stored as an empty prefix, the same as an empty field.
    QTest::newRow("plus alone means none") << "+" << true << "";
    QTest::newRow("empty means none") << "" << true << "";
    QTest::newRow("inner blank refused") << "+3 9" << false << "+41";
    QTest::newRow("letter refused") << "39a" << false << "+41";
    QTest::newRow("plus inside refused") << "3+9" << false << "+41";
}

void TestModemSettingsPage::prefixValidate()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, stored);
    Fixture f;
    // Differs from the result of every accepted row, so the comparison shows whether the setting
    // was written or left alone.
    f.settings().IntlPrefix = "+41";
    f.page->txtIntlPrefix->setText(text);
    QCOMPARE(f.page->txtIntlPrefix_Validate(), accepted);
    QCOMPARE(f.settings().IntlPrefix, stored);
    QCOMPARE(f.dialogs.messageBoxes().size(), accepted ? 0 : 1);
}

void TestModemSettingsPage::prefixLostFocus_plusAloneMeansNone()
{
    Fixture f;
    f.page->txtIntlPrefix->setText(" + ");
    // Calls no validation first: leaving the field must reduce " + " to an empty prefix by itself.
    f.page->txtIntlPrefix_LostFocus();
    QCOMPARE(f.settings().IntlPrefix, QString());
}

// Uses real focus changes instead of calling the validation, so it also covers the wiring between
// leaving the box and refusing the text.
void TestModemSettingsPage::leavingAnInvalidPort_refusesAndKeepsTheFocus()
{
    Fixture f;
    QLineEdit other(f.page.get());
    f.page->show();
    f.page->activateWindow();
    // Without an active window the focus calls below would not move the focus.
    QVERIFY(QTest::qWaitForWindowActive(f.page.get()));
    // Type 15 uses a port, so the port box is enabled; a disabled box could not take the focus.
    f.page->cmbModemType->setCurrentIndex(f.page->cmbModemType->findData(15));
    f.page->cmbModemType_Click();
    f.page->cmbModemPort->setFocus();
    f.page->cmbModemPort->setEditText("USB0");
    other.setFocus();
    // Both checks wait, as the box and the return of the focus may come only when the event loop
    // runs.
    QTRY_COMPARE(f.dialogs.messageBoxes().size(), 1);
    QTRY_VERIFY(f.page->cmbModemPort->hasFocus());
}

void TestModemSettingsPage::helpBoxes_data()
{
    QTest::addColumn<bool>("typeHelp");
    QTest::addColumn<QString>("supportWeb");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("textStart");
    QTest::addColumn<QString>("download"); // the download page it names; "" none at all
    // The download page is the support site with the language and the page name added behind it,
    // so it follows the setting and not a fixed address.
    QTest::newRow("modem type") << true << "https://maker.example/"
                                << "Modem type:"
                                << "- Select \"No modem\""
                                << "https://maker.example/en/gsm_modem_config";
    QTest::newRow("modem type, no web site: no download address") << true << ""
                                                                  << "Modem type:"
                                                                  << "- Select \"No modem\""
                                                                  << "";
    QTest::newRow("modem port") << false << ""
                                << "Modem port:"
                                << "If your device is connected by serial cable"
                                << "";
}

void TestModemSettingsPage::helpBoxes()
{
    QFETCH(bool, typeHelp);
    QFETCH(QString, title);
    QFETCH(QString, textStart);
    QFETCH(QString, supportWeb);
    QFETCH(QString, download);
    Fixture f;
    f.settings().SupportWeb = supportWeb;
    if (typeHelp)
        f.page->cmdHelpModemType_Click();
    else
        f.page->cmdHelpModemPort_Click();
    const auto boxes = f.dialogs.messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().style, 16448);
    QCOMPARE(boxes.first().title, title);
    QVERIFY(boxes.first().prompt.startsWith(textStart));
    // With no site set, the whole sentence about downloading must be gone, not just the address.
    // The port help is checked in the same way.
    if (download.isEmpty()) {
        QVERIFY2(!boxes.first().prompt.contains("http") && !boxes.first().prompt.contains("download"),
                 qPrintable(boxes.first().prompt));
    } else {
        QVERIFY2(boxes.first().prompt.contains(
                     "download a suitable <Telvrax.ini> modem profile from:\r\n     " + download + "\r\n"),
                 qPrintable(boxes.first().prompt));
    }
}

void TestModemSettingsPage::loadConfigPage_showsTheSettings()
{
    Fixture f;
    Settings &s = f.settings();
    // An empty prefix is shown as "+", the reverse of the validation, which stores a lone plus as
    // empty.
    s.IntlPrefix = "";
    s.AutoDelete = true;
    s.SmsCommands = false;
    s.AlertMode = SoundAlerts::IncomingCalls;
    f.page->LoadConfigPage();
    QCOMPARE(f.page->txtIntlPrefix->text(), QStringLiteral("+"));
    QVERIFY(f.page->chkAutoDelete->isChecked());
    QVERIFY(!f.page->chkSmsCommands->isChecked());
    // The item carries the stored number as its data, here 2 for incoming calls, so the check does
    // not depend on the item's text.
    QCOMPARE(f.page->cmbAlertMode->currentData().toInt(), 2);
    // The page only showed the values: nothing was written back.
    QCOMPARE(s.IntlPrefix, QString());
}

// The typed text is split at commas, blanks around a piece are cut off and empty pieces dropped:
// "+39*,,+41*," gives "+39*" and "+41*". In the emptied row the allowed column is "", which means
// there is no number to try.
void TestModemSettingsPage::allowedSenders_typedTextIsTheStoredForm_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<QString>("refused");

    QTest::newRow("two patterns") << "+39*,+41*" << QStringList{"+39*", "+41*"} << "+41790000001"
                                  << "+440000000001";
    QTest::newRow("blanks around a pattern are not part of it")
        << " +39* , +41*" << QStringList{"+39*", "+41*"} << "+41790000001"
        << "+440000000001";
    QTest::newRow("an empty piece is no pattern")
        << "+39*,,+41*," << QStringList{"+39*", "+41*"} << "+390000000001"
        << "+440000000001";
    QTest::newRow("emptied: nobody") << "" << QStringList{} << ""
                                     << "+390000000001";
}

void TestModemSettingsPage::allowedSenders_typedTextIsTheStoredForm()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, patterns);
    QFETCH(QString, allowed);
    QFETCH(QString, refused);

    Fixture f;
    // Starts from a pattern that no row contains, so a list that was not replaced would be
    // noticed.
    f.settings().SmsCommandsOrig = {"+1*"};
    f.page->LoadConfigPage();
    QCOMPARE(f.page->txtSmsCommandsOrig->text(), QStringLiteral("+1*"));
    QCOMPARE(f.page->lblSmsCommandsOrig->text(), QStringLiteral("Allo&wed senders:"));
    QVERIFY(!f.page->txtSmsCommandsOrig->toolTip().isEmpty());

    f.page->txtSmsCommandsOrig->selectAll();
    // keyClicks with an empty text sends no key and would leave the selected pattern in place, so
    // this row deletes it with a key.
    if (typed.isEmpty())
        QTest::keyClick(f.page->txtSmsCommandsOrig, Qt::Key_Delete);
    else
        QTest::keyClicks(f.page->txtSmsCommandsOrig, typed);
    // Compared right after the typing, with the field not left: the setting follows the text as it
    // is edited.
    QCOMPARE(f.settings().SmsCommandsOrig, patterns);
    if (!allowed.isEmpty())
        QVERIFY(f.settings().CanSendSmsCommands(allowed));
    QVERIFY(!f.settings().CanSendSmsCommands(refused));

    // Saved and loaded again, the list comes back as typed.
    f.settings().Save();
    f.settings().Load();
    QCOMPARE(f.settings().SmsCommandsOrig, patterns);
}

void TestModemSettingsPage::remoteControlOn_warnsWhileNobodyIsAllowed_data()
{
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<bool>("warned");

    QTest::newRow("on with an empty list") << QStringList{} << true << true;
    // A pattern that is empty or blank matches nobody, so a list of two such entries must warn
    // like an empty one.
    QTest::newRow("on with only empty patterns") << QStringList{"", " "} << true << true;
    QTest::newRow("on with a pattern") << QStringList{"+39*"} << true << false;
    QTest::newRow("off with an empty list") << QStringList{} << false << false;
}

void TestModemSettingsPage::remoteControlOn_warnsWhileNobodyIsAllowed()
{
    QFETCH(QStringList, patterns);
    QFETCH(bool, switchOn);
    QFETCH(bool, warned);

    Fixture f;
    // The opposite of the wanted state, so that the one click below ends at switchOn.
    f.settings().SmsCommands = !switchOn;
    f.settings().SmsCommandsOrig = patterns;
    f.page->LoadConfigPage();
    f.page->chkSmsCommands->click();

    QCOMPARE(f.settings().SmsCommands, switchOn);
    const auto boxes = f.dialogs.messageBoxes();
    // This also counts boxes opened by LoadConfigPage. In the last row the page loads with remote
    // control on and nobody allowed, and still no box is expected: the warning belongs to
    // switching on, not to showing the page.
    QCOMPARE(boxes.size(), warned ? 1 : 0);
    if (warned) {
        QVERIFY(boxes.first().prompt.startsWith("Remote control is on, but nobody can send commands yet."));
        QCOMPARE(boxes.first().style, 64);
    }
    QCOMPARE(f.settings().SmsCommandsOrig, patterns); // the warning changes nothing
}

// As the class with Q_OBJECT is defined in a .cpp, its moc output is included after it, on the
// last line.
QTEST_MAIN(TestModemSettingsPage)
#include "tst_modemsettingspage.moc"
