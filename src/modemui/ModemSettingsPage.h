#pragma once

#include <QGroupBox>

#include <functional>

class AppContext;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The settings page of the main window (tab 2, frame "Modem configuration"):
// modem type and port, the international prefix, automatic deletion of SIM
// messages, remote control by SMS and the sound alerts, the buttons of the
// connection and of the SIM operations. Every control writes its value into
// Settings as soon as it changes. The data-file frame stands below the modem
// controls (addDataFilesFrame).
class ModemSettingsPage : public QGroupBox
{
    Q_OBJECT
public:
    explicit ModemSettingsPage(AppContext &context, QWidget *parent = nullptr);

    // Places the data-file frame under the modem controls.
    void addDataFilesFrame(QWidget *frame);

    // One item "COM<n>" per port the modem component reports, in its order,
    // each with the device behind it as tooltip; CommPort is added at the end
    // when the system does not report it.
    void FillPortList();
    // Selects the first item reading "COM" + CommPort (case-insensitive).
    void SelectPort();
    // The modem part of filling the page from Settings.
    void LoadConfigPage();

    // Handlers (public so that the window and tests can run them).
    void cmbModemType_Click();
    // false (after message 7202) when the text is not "COM" and a digit.
    bool cmbModemPort_Validate();
    void txtIntlPrefix_LostFocus();
    // false (after message 7226) for anything but "", "+", "+digits", "digits".
    bool txtIntlPrefix_Validate();
    void chkAutoDelete_Click();
    void chkReconnect_Click();
    void chkNotifications_Click();
    // Switching remote control on while no sender is allowed says so (7407).
    void chkSmsCommands_Click();
    // Settings.SmsCommandsOrig := the text split at every "," (the store's form).
    void txtSmsCommandsOrig_Change();
    void cmbAlertMode_Click();
    void cmdHelpModemType_Click();
    void cmdHelpModemPort_Click();

    // Controls, named as the string table and the handlers know them.
    QLabel *lblModemType;
    QComboBox *cmbModemType;
    QToolButton *cmdHelpModemType;
    QLabel *lblCommPort;
    QComboBox *cmbModemPort;
    QToolButton *cmdHelpModemPort;
    QLabel *lblModemStatus;
    QCheckBox *chkAutoDelete;
    // Reopen a lost modem when its device is back (Settings.Reconnect).
    // Captioned by the page itself (string 1081).
    QCheckBox *chkReconnect;
    QCheckBox *chkNotifications;
    QCheckBox *chkSmsCommands;
    // Who may send remote commands: the patterns of Settings.SmsCommandsOrig,
    // comma-separated. Captioned by the page itself (string 1080).
    QLabel *lblSmsCommandsOrig;
    QLineEdit *txtSmsCommandsOrig;
    QLabel *lbIntlPrefix;
    QLineEdit *txtIntlPrefix;
    QLabel *lblAlertMode;
    QComboBox *cmbAlertMode;
    QPushButton *cmdConnect;
    QPushButton *cmdReadMessages;
    QPushButton *cmdSMSC;
    QPushButton *cmdCallForward;
    QPushButton *cmdSupport;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyOwnStrings();
    // The port box shows the gateway's host:port for modem type 100, else
    // the selected port.
    void showPortOrGateway();
    void showHelpBox(const QString &prompt, const QLabel *label, int topic);
    int showMessage(const QString &prompt, int style, const QString &title = QString());
    // Runs a validate handler when the focus leaves a box; a refusal puts the
    // focus back (after the focus change is over, so Qt does not undo it).
    void validateOnFocusOut(QWidget *box, const std::function<bool()> &validate,
                            const std::function<void()> &lostFocus);

    AppContext &m_context;
    QVBoxLayout *m_dataFilesArea;
    bool m_validating = false;
};
