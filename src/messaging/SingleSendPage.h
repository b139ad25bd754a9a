#pragma once

#include <QGroupBox>

class AppContext;
class ListSendPage;
class LockedResource;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class ReportSink;
class SessionServices;

// The single-send page of the main window (tab 1, frame "Send SMS"): the
// recipient box with its phonebook buttons, the text with its counter, the
// flash and delivery-receipt options and the send button. It also keeps the
// list page's counter and option boxes in step with its own: both pages'
// boxes always show the same value.
class SingleSendPage : public QGroupBox
{
    Q_OBJECT
public:
    explicit SingleSendPage(QWidget *parent = nullptr);

    // Connects the handlers; until then the page only holds its controls.
    // The message goes through the session's send core.
    void attach(AppContext &context, LockedResource &modemExclusive, ListSendPage &listPage,
                ReportSink &report, SessionServices &session);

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
    LockedResource *m_modemExclusive = nullptr;
    ListSendPage *m_listPage = nullptr;
    ReportSink *m_report = nullptr;
    SessionServices *m_session = nullptr;
    QString m_recipientName;
    QString m_recipientNumber;
};
