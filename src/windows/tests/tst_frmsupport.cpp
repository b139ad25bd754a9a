/*
 * Drives the support window through Qt Test, with the modem simulated and the desktop shell
 * replaced by a recorder. A fixture loads settings from temporary folders, writes the support
 * addresses into them, then builds the window and answers its request for modem data. A click or a
 * direct slot call runs through the window to the shell hook, which stores the target and returns
 * success or failure; the tests then compare the targets, widgets, message boxes and log text.
 * String tables have to be installed before the fixture is built, because the window takes its
 * language from that state.
 */
#include "windows/frmSupport.h"

#include "records/AppContext.h"
#include "resources/StringTables.h"
#include "telvrax/Modem.h"
#include "telvrax/TelvraxLog.h"

#include "foundation/KestalUtil.h"
#include "foundation/KestalResource.h"
#include "testsupport/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// English entry 7502 with its line breaks as the mail link carries them.
QString englishBody(const QString &model, const QString &imei)
{
    // Line breaks are written here already encoded, while blanks and colons stay literal, since
    // the result is compared with the finished link. Both arguments go in unencoded, so a model
    // containing an ampersand would have to be passed as %26.
    return "Vardeck support request from:%0D%0A%0D%0ACompany :%0D%0AName, Surname :%0D%0ACity, Country "
           ":%0D%0A"
           "Phone number :%0D%0A%0D%0AGSM modem/phone model : " +
           model + "%0D%0AGSM modem/phone IMEI : " + imei +
           "%0D%0A%0D%0APlease describe your problem or question:%0D%0A...%0D%0A%0D%0A%0D%0A"
           "To get better support, please attach the Telvrax.log file zipped (if possible).%0D%0A"
           "We'll reply as soon as possible.%0D%0A%0D%0A";
}

// A support window over temporary folders, with the shell replaced by a
// recorder that answers as the test says.
struct Fixture
{
    // Members are destroyed in reverse order, so the window goes before the modem and context it
    // uses, the context before the dialogs it points to, and the folder last.
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<AppContext> context;
    Modem modem;
    std::unique_ptr<frmSupport> window;
    // Targets in the order they were requested, recorded even when the shell is told to fail.
    QStringList opened;
    // Read by the hook at each call, so a test may change it after the fixture is built.
    bool shellSucceeds = true;

    explicit Fixture(const QString &mail = "help@maker.example",
                     const QString &web = "https://maker.example/", const QString &chat = "maker.support")
    {
        QDir(dir.path()).mkpath("bin");
        context = std::make_unique<AppContext>(
            AppContext::Folders{dir.filePath("bin"), dir.filePath("config"), dir.filePath("user")});
        context->setDialogs(&dialogs);
        // Load() fills the settings, so the three addresses are assigned after it, and before the
        // window is created from them.
        context->settings().Load();
        context->settings().SupportMail = mail;
        context->settings().SupportWeb = web;
        context->settings().SupportChat = chat;
        modem.setSimulatorConfig(SimulatorConfig::withDelays(0));
        // The hook captures this fixture and is installed through a free function, so it has to be
        // removed before the fixture ends.
        InstallShellOpenHook([this](const QString &target, const QString &, QObject *) {
            opened << target;
            return shellSucceeds;
        });
        window = std::make_unique<frmSupport>(*context);
        // As the main window does: the modem's data, read when the window asks.
        QObject::connect(window.get(), &frmSupport::ModemDataWanted, window.get(), [this] {
            // Sender and receiver live in one thread, so this runs inside the emit: the window
            // already holds the data when its signal call returns.
            window->SetModemData(
                {modem.Manufacturer(), modem.Model(), modem.Imei(), TelvraxLog::defaultPath()});
        });
        window->Form_Load();
    }
    // The destructor body runs before the members go, so the hook can no longer reach the list it
    // appends to.
    ~Fixture() { InstallShellOpenHook({}); }

    // Until this is called the modem reports an empty model and IMEI, which the row without a
    // modem relies on.
    void connect() { modem.Open(-1, 1, QString(), 2); }
    void showAndActivate()
    {
        // The window reads the modem on activation, so the helper waits until it is really active
        // before a test looks at the fields.
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
};

} // namespace

// Qt Test runs the private slots in the order declared here and pairs each test with the slot of
// the same name ending in _data, which supplies its rows.
class TestFrmSupport : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so Italian tables installed by one row don't carry
    // over into the next.
    void init() { InstallStringTables(QLocale(QLocale::English)); }
    void activation_showsSimulatorIdentityLogAndProfilesPage_data();
    void activation_showsSimulatorIdentityLogAndProfilesPage();
    void supportRequest_composesTheMailLinkToTheCharacter_data();
    void supportRequest_composesTheMailLinkToTheCharacter();
    void mailtoLink_encodesOnlyWhatWouldBreakTheLink_data();
    void mailtoLink_encodesOnlyWhatWouldBreakTheLink();
    void emptySetting_hidesItsLinkAndOpensNothing_data();
    void emptySetting_hidesItsLinkAndOpensNothing();
    void actions_openTheirTargets();
    void failingShellOpen_isLoggedAndShownWithTheTarget();
    void supportSettings_roundTripAndEmptyOnesAreNotStored();
    void close_keepsTheModemForTheNextShow();
    void screenshots_data();
    void screenshots();
};

void TestFrmSupport::activation_showsSimulatorIdentityLogAndProfilesPage_data()
{
    // The code serves twice: as the locale for the string tables and as a path segment in the
    // expected profiles address.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("caption");
    QTest::newRow("English") << "en"
                             << "Vardeck Support";
    QTest::newRow("Italian") << "it"
                             << "Supporto Vardeck";
}

void TestFrmSupport::activation_showsSimulatorIdentityLogAndProfilesPage()
{
    QFETCH(QString, language);
    QFETCH(QString, caption);
    // Comes before the fixture, because nothing else passes the language on and the settings are
    // expected to have picked it up.
    InstallStringTables(QLocale(language));
    Fixture f;
    QCOMPARE(f.context->settings().Language, language);
    f.connect();
    QCOMPARE(f.window->txtModemData->text(), QString()); // nothing read before the window is active
    f.showAndActivate();

    QCOMPARE(f.window->windowTitle(), caption);
    QCOMPARE(f.window->txtModemData->text(), QString("Telvrax GSM Simulator"));
    QCOMPARE(f.window->txtModemIMEI->text(), QString("490154203237518"));
    QCOMPARE(f.window->txtLogFilename->text(), QString("Telvrax.log"));
    QCOMPARE(f.window->txtLogPathname->text(), QFileInfo(TelvraxLog::defaultPath()).absolutePath());
    QCOMPARE(f.window->txtDownloadModemProfiles->text(),
             "https://maker.example/" + language + "/gsm_modem_config");
    QCOMPARE(f.window->txtSupportEmail->text(), QString("help@maker.example"));
    QCOMPARE(f.window->lblSkypeAccount->text(), QString("maker.support"));

    // A later activation shows the modem as it is then.
    f.modem.Close();
    f.modem.Open(-1, 1, QString(), 2);
    // Hiding first makes the next show a new activation; activating a window that is already
    // active would not trigger another read.
    f.window->hide();
    f.showAndActivate();
    QCOMPARE(f.window->txtModemIMEI->text(), QString("490154203237518"));
}

void TestFrmSupport::supportRequest_composesTheMailLinkToTheCharacter_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("shownFirst");
    QTest::addColumn<QString>("expectedBody");

    QTest::newRow("from the menu, window never shown, simulator connected")
        << true << false << englishBody("Telvrax GSM Simulator", "490154203237518");
    QTest::newRow("from the window, simulator connected")
        << true << true << englishBody("Telvrax GSM Simulator", "490154203237518");
    QTest::newRow("no modem connected: model and IMEI empty") << false << false << englishBody("", "");
}

void TestFrmSupport::supportRequest_composesTheMailLinkToTheCharacter()
{
    QFETCH(bool, connected);
    QFETCH(bool, shownFirst);
    QFETCH(QString, expectedBody);

    Fixture f;
    if (connected)
        f.connect();
    if (shownFirst) {
        f.showAndActivate();
        f.window->cmdSupportRequest->click();
    } else {
        // The modem was opened after Form_Load() and no activation has happened, so the model and
        // IMEI can only come from the slot asking for them itself.
        f.window->cmdSupportRequest_Click();
    }

    // Comparing the whole list also proves that exactly one link was opened.
    QCOMPARE(f.opened,
             QStringList{"mailto:help@maker.example?subject=Vardeck support request&body=" + expectedBody});
    // With an empty IMEI the line break follows directly after the colon and its blank.
    if (!connected)
        QVERIFY(f.opened.first().contains("GSM modem/phone IMEI : %0D%0A"));
}

void TestFrmSupport::mailtoLink_encodesOnlyWhatWouldBreakTheLink_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");

    QTest::newRow("blanks are passed on as blanks") << "a b  c"
                                                    << " x y "
                                                    << "mailto:m@x?subject=a b  c&body= x y ";
    // The pair has to be treated as a unit: replacing CR and LF separately would turn one break
    // into %0D%0A%0D%0A.
    QTest::newRow("CR LF is one line break") << "s"
                                             << "one\r\ntwo\r\n"
                                             << "mailto:m@x?subject=s&body=one%0D%0Atwo%0D%0A";
    QTest::newRow("a lone LF or CR is a line break too") << "s"
                                                         << "a\nb\rc"
                                                         << "mailto:m@x?subject=s&body=a%0D%0Ab%0D%0Ac";
    // A raw ampersand starts the next field of a mailto link, so the body would end at "AT"; as
    // %26 it stays part of the text.
    QTest::newRow("ampersand in a modem name does not end the body")
        << "s"
        << "model : AT&T 3G"
        << "mailto:m@x?subject=s&body=model : AT%26T 3G";
    // The percent sign must not be encoded after the others: "#" would become %23 and then %2523.
    QTest::newRow("percent, hash and plus are encoded") << "100% #1"
                                                        << "+39 50%"
                                                        << "mailto:m@x?subject=100%25 %231&body=%2B39 50%25";
    // A question mark is harmless here, since the first one in the link has already started the
    // fields. The accented letter stays a letter instead of becoming %C3%A0.
    QTest::newRow("accented letters and punctuation stay")
        << "Città"
        << "Nome, Cognome : ...?"
        << "mailto:m@x?subject=Città&body=Nome, Cognome : ...?";
}

void TestFrmSupport::mailtoLink_encodesOnlyWhatWouldBreakTheLink()
{
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(frmSupport::MailtoLink("m@x", subject, body), expected);
}

void TestFrmSupport::emptySetting_hidesItsLinkAndOpensNothing_data()
{
    QTest::addColumn<QString>("emptied"); // which setting is empty

    // Each row empties one setting and leaves the other two, which shows that hiding one link does
    // not affect its neighbours.
    QTest::newRow("no support mail") << "mail";
    QTest::newRow("no web site") << "web";
    QTest::newRow("no chat account") << "chat";
}

void TestFrmSupport::emptySetting_hidesItsLinkAndOpensNothing()
{
    QFETCH(QString, emptied);
    Fixture f(emptied == "mail" ? "" : "help@maker.example", emptied == "web" ? "" : "https://maker.example/",
              emptied == "chat" ? "" : "maker.support");
    f.connect();
    // isVisible() is true only while the window itself is on screen, so the checks below need it
    // shown first.
    f.showAndActivate();

    // Not shown at all, neither empty nor greyed; what is set is there.
    QCOMPARE(f.window->cmdSupportRequest->isVisible(), emptied != "mail");
    QCOMPARE(f.window->txtSupportEmail->isVisible(), emptied != "mail");
    QCOMPARE(f.window->CanContactSupport(), emptied != "mail");
    QCOMPARE(f.window->cmdDownloadProfile->isVisible(), emptied != "web");
    QCOMPARE(f.window->txtDownloadModemProfiles->isVisible(), emptied != "web");
    QCOMPARE(f.window->CanDownloadProfile(), emptied != "web");
    // The logo opens the web address, so it disappears together with that setting.
    QCOMPARE(f.window->imgLogo->isVisible(), emptied != "web");
    QCOMPARE(f.window->lblSkypeAccount->isVisible(), emptied != "chat");
    QCOMPARE(f.window->Label3->isVisible(), emptied != "chat");
    // A hidden widget passes at once; one that is shown must also be enabled.
    for (QWidget *shown :
         std::initializer_list<QWidget *>{f.window->cmdSupportRequest, f.window->cmdDownloadProfile,
                                          f.window->imgLogo, f.window->lblSkypeAccount})
        QVERIFY(!shown->isVisible() || shown->isEnabled());
    if (emptied == "web")
        QCOMPARE(f.window->txtDownloadModemProfiles->text(), QString()); // not "en/gsm_modem_config"

    // Called directly (as the Support menu does), the action of an empty setting opens nothing.
    if (emptied == "mail")
        f.window->cmdSupportRequest_Click();
    else if (emptied == "web") {
        f.window->cmdDownloadProfile_Click();
        f.window->imgLogo_Click();
    } else {
        f.window->lblSkypeAccount_Click();
    }
    QCOMPARE(f.opened, QStringList());
    // An empty setting is not treated as a failure: no box appears, unlike when the shell cannot
    // open a target.
    QVERIFY(f.dialogs.calls().isEmpty());
}

void TestFrmSupport::actions_openTheirTargets()
{
    Fixture f;
    f.connect();
    f.showAndActivate();
    const QString log = TelvraxLog::defaultPath();

    // The order of these six actions fixes the order of the expected list below.
    f.window->cmdOpenLogFile->click();
    f.window->cmdOpenLogFolder->click();
    f.window->cmdDownloadProfile->click();
    f.window->imgLogo_Click();
    f.window->lblSkypeAccount_Click();
    f.window->cmdHelp->click();

    // The log file and its folder are passed as plain paths, while the help file goes out as a
    // file URL so that the #10000 fragment can follow it.
    QCOMPARE(f.opened,
             (QStringList{log, QFileInfo(log).absolutePath(), "https://maker.example/en/gsm_modem_config",
                          "https://maker.example/en", "skype:maker.support?chat",
                          QUrl::fromLocalFile(f.context->settings().HelpFile).toString() + "#10000"}));
    QVERIFY(f.opened.last().endsWith("/Doc/Vardeck_en.html#10000"));
}

void TestFrmSupport::failingShellOpen_isLoggedAndShownWithTheTarget()
{
    Fixture f;
    // The log goes into the temporary folder, which is created before OpenLog() is given it.
    QVERIFY(QDir().mkpath(f.dir.filePath("log")));
    f.context->log().OpenLog(f.dir.filePath("log"));
    f.shellSucceeds = false;
    f.connect();
    f.showAndActivate();

    f.window->cmdOpenLogFile->click();
    f.window->cmdDownloadProfile->click();
    f.window->cmdSupportRequest->click();
    f.window->cmdHelp->click();

    // Four clicks give four attempts, so a failed open is not tried again.
    QCOMPARE(f.opened.size(), 4);
    // One box each, naming the full path or address.
    const QList<ScriptedDialogs::Call> boxes = f.dialogs.messageBoxes();
    // Boxes follow the order of the clicks: 0 is the log file, 1 the profiles page, 2 the mail
    // link and 3 the help file.
    QCOMPARE(boxes.size(), 4);
    QVERIFY2(boxes.at(0).prompt.contains(TelvraxLog::defaultPath()), qPrintable(boxes.at(0).prompt));
    QCOMPARE(boxes.at(1).prompt, GetResString(7811, "https://maker.example/en/gsm_modem_config"));
    QVERIFY2(boxes.at(2).prompt.contains("mailto:help@maker.example?subject="),
             qPrintable(boxes.at(2).prompt));
    // The shell was given a URL with a fragment, but the box has to contain the absolute path of
    // the help file.
    QVERIFY2(boxes.at(3).prompt.contains(QFileInfo(f.context->settings().HelpFile).absoluteFilePath()),
             qPrintable(boxes.at(3).prompt));
    QCOMPARE(boxes.at(1).title, QString("Download modem profile..."));
    QVERIFY(f.window->isVisible());
    // Closing comes before reading, so that all lines are in the file; its name is still available
    // afterwards.
    f.context->log().CloseLog();
    QFile file(f.context->log().Filename());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.contains("Cannot open <" + TelvraxLog::defaultPath() +
                           ">: it is missing, or no program on this desktop opens that kind of file"),
             qPrintable(text));
    QVERIFY(text.contains("Cannot open <https://maker.example/en/gsm_modem_config>"));
    QVERIFY(text.contains("Cannot open <mailto:help@maker.example?subject="));
    // The wording has to suit other desktops too, so the log may not mention Windows.
    QVERIFY(!text.contains("Windows"));
    // One marked entry for each failed click; an entry with this mark from connecting the modem or
    // showing the window would break the count.
    QCOMPARE(text.count("[ ! ]"), 4);
}

void TestFrmSupport::supportSettings_roundTripAndEmptyOnesAreNotStored()
{
    QTemporaryDir dir;
    const AppContext::Folders folders{dir.filePath("bin"), dir.filePath("config"), dir.filePath("user")};
    const QString ini = dir.filePath("config/Vardeck/Vardeck.ini");
    {
        // Each context lives in its own block over the same folders, so what the next one loads
        // comes from the file and not from memory. This first one starts without an ini file and
        // must yield empty addresses.
        AppContext context(folders);
        context.settings().Load();
        QCOMPARE(context.settings().SupportMail, QString());
        QCOMPARE(context.settings().SupportWeb, QString());
        QCOMPARE(context.settings().SupportChat, QString());
        context.settings().SupportMail = "help@maker.example";
        context.settings().SupportWeb = "https://maker.example/";
        // The comma and blank have to survive storage: a reader that splits values at commas would
        // not return this text whole.
        context.settings().SupportChat = "maker, support";
        context.settings().Save();
    }
    {
        AppContext context(folders);
        context.settings().Load();
        QCOMPARE(context.settings().SupportMail, QString("help@maker.example"));
        QCOMPARE(context.settings().SupportWeb, QString("https://maker.example/"));
        QCOMPARE(context.settings().SupportChat, QString("maker, support"));
        // The previous save stored this key, so saving now has to remove it, not merely skip it.
        context.settings().SupportWeb.clear();
        context.settings().Save();
    }
    AppContext context(folders);
    context.settings().Load();
    QCOMPARE(context.settings().SupportWeb, QString());
    QCOMPARE(context.settings().SupportMail, QString("help@maker.example"));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The raw file is searched because loading gives an empty string either way and could not tell
    // a missing key from an empty one. Lower case makes the search independent of how the key is
    // spelled.
    QVERIFY(!file.readAll().toLower().contains("supportweb"));
}

void TestFrmSupport::close_keepsTheModemForTheNextShow()
{
    Fixture f;
    f.connect();
    f.showAndActivate();
    // Closing only hides the window; the object and its modem data remain and are used again
    // below.
    f.window->cmdClose->click();
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.window->GetModemData().imei, f.modem.Imei());
    // Set while the window is hidden; the message has to outlast the next activation, which
    // refreshes the modem fields.
    f.window->SetErrorMsg("Modem not responding");
    f.showAndActivate();
    QCOMPARE(f.window->txtModemData->text(), QString("Telvrax GSM Simulator"));
    QCOMPARE(f.window->lblErrorMsg->text(), QString("Modem not responding"));
    QVERIFY(f.window->lblErrorMsg->isVisible());
    // An empty message hides the label instead of leaving a blank one on the window.
    f.window->SetErrorMsg("");
    QVERIFY(!f.window->lblErrorMsg->isVisible());
}

void TestFrmSupport::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("addressesSet");
    // Used as the file name of the picture, so it has to be unique or a later row overwrites an
    // earlier one.
    QTest::addColumn<QString>("name");
    QTest::newRow("English") << "en" << true << "support_en";
    QTest::newRow("Italian") << "it" << true << "support_it";
    QTest::newRow("English, no support addresses set") << "en" << false << "support_en_unset";
}

void TestFrmSupport::screenshots()
{
    QFETCH(QString, language);
    QFETCH(bool, addressesSet);
    QFETCH(QString, name);
    // Replaces the English tables from init() before the window is built, so its captions come out
    // in the row's language.
    InstallStringTables(QLocale(language));
    auto f = addressesSet ? std::make_unique<Fixture>("support@kestal.example", "https://www.kestal.example/",
                                                      "kestal.support")
                          : std::make_unique<Fixture>("", "", "");
    f->connect();
    f->showAndActivate();
    // The folder lies beside the program folder and not in the fixture's temporary one, so the
    // pictures remain after the run.
    const QString folder = QStringLiteral(VARDECK_BIN_DIR "/../screenshots");
    QVERIFY(QDir().mkpath(folder));
    // save() returns false when the picture cannot be written, which fails the row.
    QVERIFY(f->window->grab().save(QStringLiteral("%1/%2.png").arg(folder, name)));
}

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFrmSupport)
#include "tst_frmsupport.moc"
