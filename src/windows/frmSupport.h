#pragma once

#include <QString>
#include <QWidget>

class AppContext;
class QLabel;
class QLineEdit;
class QPushButton;

// The support window: the modem's make, model and IMEI as the modem component
// reports them, where the component's communication log lies (both given as
// plain data, asked for with ModemDataWanted right before they are read), the modem
// profiles page, a support mail with the modem data filled in, and the chat
// contact. The main window owns one instance, shows it without blocking and
// calls four of its actions from the Support menu without showing it.
//
// The maker's addresses are settings (SupportMail, SupportWeb, SupportChat)
// that are empty by default; a link whose setting is empty is shown disabled
// and its action opens nothing. A failing shell action is written to the log
// and not shown: a support window that raises its own error boxes would be of
// no help.
class frmSupport : public QWidget
{
    Q_OBJECT
public:
    explicit frmSupport(AppContext &context, QWidget *parent = nullptr);

    // What the window shows of the modem and its component; the owner keeps
    // it current when ModemDataWanted asks.
    struct ModemData
    {
        QString manufacturer;
        QString model;
        QString imei;
        QString logPath; // the component's communication log
    };
    void SetModemData(const ModemData &data) { m_modemData = data; }
    const ModemData &GetModemData() const { return m_modemData; }
    // The caption of lblErrorMsg; the main window empties it before showing.
    void SetErrorMsg(const QString &text);

    void Form_Load();
    void Form_Update();

    // The four actions the main window's Support menu calls directly.
    void cmdOpenLogFile_Click();
    void cmdOpenLogFolder_Click();
    void cmdDownloadProfile_Click();
    void cmdSupportRequest_Click();

    void cmdClose_Click();
    void cmdHelp_Click();
    void imgLogo_Click();
    void lblSkypeAccount_Click();

    // Whether the Support menu's mail and profile items have anything to open.
    bool CanContactSupport() const;
    bool CanDownloadProfile() const;

    // The mail link exactly as handed to the shell: "mailto:" + address +
    // "?subject=" + subject + "&body=" + body. Line breaks become "%0D%0A";
    // "%", "&", "#" and "+" are percent-encoded so that a modem name like
    // "AT&T" cannot end the body early; every other character, blanks
    // included, is passed on as it is.
    static QString MailtoLink(const QString &address, const QString &subject, const QString &body);
    // The address of the profiles page for the settings' web site and
    // language; empty when the site is not set.
    QString ProfilesAddress() const;

    QPushButton *cmdClose;
    QPushButton *cmdHelp;
    QPushButton *cmdOpenLogFile;
    QPushButton *cmdOpenLogFolder;
    QPushButton *cmdDownloadProfile;
    QPushButton *cmdSupportRequest;
    QLabel *Label1;
    QLineEdit *txtModemData;
    QLabel *Label2;
    QLineEdit *txtModemIMEI;
    QLineEdit *txtLogFilename;
    QLineEdit *txtLogPathname;
    QLineEdit *txtDownloadModemProfiles;
    QLineEdit *txtSupportEmail;
    QLabel *Label3;
    QLabel *lblSkypeAccount;
    QLabel *lblErrorMsg;
    QLabel *imgLogo;

signals:
    // Right before the window reads the modem data: the owner sets it now.
    void ModemDataWanted();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // ModemDataWanted, then the data as the owner gave it.
    const ModemData &currentModemData();
    QString modemText();
    // ShellOpen, with a failure written to the log instead of raised.
    void shellOpen(const QString &target, const QString &what);
    void refreshLinks();

    AppContext &m_context;
    ModemData m_modemData;
};
