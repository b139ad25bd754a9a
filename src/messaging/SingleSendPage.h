#pragma once

#include "foundation/ErrorRecord.h"

#include <QGroupBox>

#include <functional>

class AppContext;
class ListSendPage;
class LockedResource;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class SmsSender;

// The single-send page of the main window (tab 1, frame "Send SMS"): the
// recipient box with its phonebook buttons, the text with its counter, the
// flash and delivery-receipt options and the send button. It also keeps the
// list page's counter and option boxes in step with its own: both pages'
// boxes always show the same value.
class SingleSendPage : public QGroupBox
{
    Q_OBJECT
public:
    // What the page needs of the window that owns it.
    struct Host
    {
        std::function<bool()> Initialising;
        std::function<void(qint32 state)> SetSendState;
        std::function<void(bool quiet)> RestartModem;
        // Answer code; title "" means the program's title.
        std::function<int(const QString &prompt, int buttons, const QString &title)> ShowMsgBox;
        // Reports an error of the send workflow itself (not of the send).
        std::function<void(const QString &context, const ErrorRecord &error)> ReportError;
    };

    explicit SingleSendPage(QWidget *parent = nullptr);

    // Connects the handlers; until then the page only holds its controls.
    void attach(AppContext &context, SmsSender &sender, LockedResource &modemExclusive,
                ListSendPage &listPage, Host host);

    void cmdSend_Click();
    bool ValidateSingleSend();
    // index 1 this page, 0 the list page.
    void UpdateBodyCounter(int index);
    void txtBody_Change(int index);
    void chkStatusReport_Click(int index);
    void chkFlashSMS_Click(int index);
    void cmbDest_Change();
    // Leaving the recipient box: the phone-field check; false keeps the focus there.
    bool cmbDest_Validate();

    // The recipient parsed from cmbDest.
    QString RecipientName() const { return m_recipientName; }
    QString RecipientNumber() const { return m_recipientNumber; }

    QLabel *Label1;
    QComboBox *cmbDest;
    QToolButton *cmdSelPhonebookFilename;
    QCheckBox *chkLoadPhonebookFromSim;
    QLabel *Label2;
    QPlainTextEdit *txtBody;
    QLabel *lblBodyLen;
    QCheckBox *chkFlashSMS;
    QCheckBox *chkStatusReport;
    QPushButton *cmdSend;
    QLabel *imgTip;
    QLabel *lblTip;

private:
    QPlainTextEdit *body(int index) const;
    QLabel *counter(int index) const;
    QCheckBox *flashBox(int index) const;
    QCheckBox *receiptBox(int index) const;
    bool initialising() const;
    void showNotice(int id);

    AppContext *m_context = nullptr;
    SmsSender *m_sender = nullptr;
    LockedResource *m_modemExclusive = nullptr;
    ListSendPage *m_listPage = nullptr;
    Host m_host;
    QString m_recipientName;
    QString m_recipientNumber;
};
