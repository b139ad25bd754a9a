/*
 * Builds the single-send page and runs it: the recipient box is parsed into a name and a number,
 * typing in either page's text updates that page's counter and setting, and the send button checks
 * both fields and hands a record to the session. The constructor only makes the controls; attach
 * must come before sending or validating, because those reach the settings, the modem lock and the
 * session through the pointers it stores. An index of 1 means this page and 0 the list page, whose
 * option boxes mirror the ones here.
 */
#include "SingleSendPage.h"

#include "BodyCounter.h"
#include "ListSendPage.h"
#include "SendPageLayout.h"

#include "records/AppContext.h"
#include "records/MessageTextExpander.h"
#include "records/SessionServices.h"
#include "telvrax/ErrorClassifier.h"
#include "windows/AppImages.h"
#include "windows/KestalGUI.h"

#include "foundation/Dialogs.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/LockedResource.h"
#include "foundation/Locker.h"
#include "foundation/MPointer.h"
#include "foundation/ReportSink.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

SingleSendPage::SingleSendPage(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("frameTabSheet1"));
    Label1 = new QLabel(this);
    cmbDest = new QComboBox(this);
    cmbDest->setEditable(true);
    // Pressing Return in the box must not add an item by itself; cmdSend_Click inserts a new
    // recipient at the top.
    cmbDest->setInsertPolicy(QComboBox::NoInsert);
    cmdSelPhonebookFilename = new QToolButton(this);
    cmdSelPhonebookFilename->setIcon(AppImage(QStringLiteral("open")));
    chkLoadPhonebookFromSim = new QCheckBox(this);
    chkLoadPhonebookFromSim->setIcon(AppImage(QStringLiteral("sim"))); // its caption is only a tooltip
    Label2 = new QLabel(this);
    txtBody = new QPlainTextEdit(this);
    lblBodyLen = new QLabel(QStringLiteral("0/160 (1 sms)"), this);
    chkFlashSMS = new QCheckBox(this);
    chkStatusReport = new QCheckBox(this);
    cmdSend = new QPushButton(this);
    imgTip = new QLabel(this);
    lblTip = new QLabel(this);

    cmbDest->setObjectName(QStringLiteral("cmbDest"));
    txtBody->setObjectName(QStringLiteral("txtBody1"));
    cmdSend->setObjectName(QStringLiteral("cmdSend"));

    Label1->setBuddy(cmbDest);
    auto *recipientRow = new QHBoxLayout;
    recipientRow->addWidget(Label1);
    recipientRow->addWidget(cmbDest, 1);
    recipientRow->addWidget(cmdSelPhonebookFilename);
    recipientRow->addWidget(chkLoadPhonebookFromSim);

    auto *page = new QVBoxLayout(this);
    page->addLayout(recipientRow);
    LayOutSendPageBody(page, Label2, txtBody, lblBodyLen, chkFlashSMS, chkStatusReport, cmdSend, imgTip,
                       lblTip);
}

// The pointers are stored first, since body(), flashBox() and receiptBox() read m_listPage while
// the signals are being connected. The objects are kept by address and must outlive their use
// here. A second call would connect the handlers twice.
void SingleSendPage::attach(AppContext &context, LockedResource &modemExclusive, ListSendPage &listPage,
                            ReportSink &report, SessionServices &session)
{
    m_context = &context;
    m_modemExclusive = &modemExclusive;
    m_listPage = &listPage;
    m_report = &report;
    m_session = &session;
    if (m_listPage->lblBodyLen->text().isEmpty())
        m_listPage->lblBodyLen->setText(QStringLiteral("0/160 (1 sms)"));

    connect(cmdSend, &QPushButton::clicked, this, &SingleSendPage::cmdSend_Click);
    for (int index : {0, 1}) {
        connect(body(index), &QPlainTextEdit::textChanged, this, [this, index] { txtBody_Change(index); });
        // setChecked emits toggled but not clicked, so the settings and notices follow a real
        // click, while the toggled handlers below mirror a change from either source. On a click
        // toggled comes first, so the twin already matches when the click handler runs.
        connect(receiptBox(index), &QCheckBox::clicked, this,
                [this, index] { chkStatusReport_Click(index); });
        connect(flashBox(index), &QCheckBox::clicked, this, [this, index] { chkFlashSMS_Click(index); });
        // Boxes set by code (the layout at start) keep their twins equal too.
        connect(flashBox(index), &QCheckBox::toggled, this, [this, index](bool checked) {
            // The twin is muted so that its own toggled handler does not run in turn, which is why
            // both counters are refreshed here. The flash option is an input to CountBody, so
            // either caption can change with it.
            const QSignalBlocker blocker(flashBox(1 - index));
            flashBox(1 - index)->setChecked(checked);
            UpdateBodyCounter(0);
            UpdateBodyCounter(1);
        });
        connect(receiptBox(index), &QCheckBox::toggled, this, [this, index](bool checked) {
            const QSignalBlocker blocker(receiptBox(1 - index));
            receiptBox(1 - index)->setChecked(checked);
        });
    }
    connect(cmbDest, &QComboBox::editTextChanged, this, &SingleSendPage::cmbDest_Change);
    connect(cmbDest, &QComboBox::activated, this, &SingleSendPage::cmbDest_Change);
    connect(cmbDest->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // Only when the focus moves to another control of this window, as a
        // validate event does: not when the window loses the focus, closes or
        // is destroyed, which must raise no box (and a window being
        // destroyed cannot show one).
        const QWidget *now = QApplication::focusWidget();
        // Return emits editingFinished too, with the focus still in the recipient box; the last
        // two tests skip that case.
        if (!now || now->window() != window() || now == cmbDest || cmbDest->isAncestorOf(now))
            return;
        // The send button checks the box itself when it is pressed: checking
        // here too would show the same message twice.
        if (now == cmdSend)
            return;
        // The focus has already moved by now, so a failed check has to bring it back.
        if (!cmbDest_Validate())
            cmbDest->setFocus(Qt::OtherFocusReason);
    });
}

// Index 1 gives this page's control and any other value the list page's, here and in the three
// lookups below. The list page's branch needs m_listPage, so it works only after attach.
QPlainTextEdit *SingleSendPage::body(int index) const
{
    return index == 1 ? txtBody : m_listPage->txtBody;
}

QLabel *SingleSendPage::counter(int index) const
{
    return index == 1 ? lblBodyLen : m_listPage->lblBodyLen;
}

QCheckBox *SingleSendPage::flashBox(int index) const
{
    return index == 1 ? chkFlashSMS : m_listPage->chkFlashSMS;
}

QCheckBox *SingleSendPage::receiptBox(int index) const
{
    return index == 1 ? chkStatusReport : m_listPage->chkStatusReport;
}

// Before attach there is no session, and the answer is false.
bool SingleSendPage::initialising() const
{
    return m_session && m_session->Initialising();
}

// The modem lock comes first: without it nothing is checked or sent. Validation also refreshes the
// parsed recipient, which then goes into the record.
void SingleSendPage::cmdSend_Click()
{
    Locker locker;
    if (!locker.TryTake(*m_modemExclusive, cmdSend))
        return;
    MPointer pointer;
    if (!ValidateSingleSend())
        return;
    m_session->SetSendState(SendState::SingleSend);
    // Declared after the locker and the pointer, so it runs before they are destroyed, and it runs
    // on an exception as well: the session does not stay in the SingleSend state.
    const auto idle = qScopeGuard([this] {
        m_session->SetSendState(SendState::Idle);
        txtBody->setFocus(Qt::OtherFocusReason);
    });
    try {
        cmbDest_Change();
        // On a true result the recipient gets an item of its own at the top of the box, as "name,
        // number" or as the bare number when there is no name.
        if (m_context->phonebook().AddOrUpdatePhonebookEntry(PhonebookEntry::Recent, m_recipientName,
                                                             m_recipientNumber)) {
            const QString item = m_recipientName.isEmpty()
                                     ? m_recipientNumber
                                     : m_recipientName + QStringLiteral(", ") + m_recipientNumber;
            {
                // Inserting and selecting change the box's text and would set off cmbDest_Change
                // midway. With the signals muted, the one call after this block parses the
                // finished text.
                const QSignalBlocker blocker(cmbDest);
                cmbDest->insertItem(0, item);
                cmbDest->setCurrentIndex(0);
            }
            cmbDest_Change();
        }
        auto record = SMSStructPtr::create();
        record->SetName(m_recipientName);
        record->SetDestination(m_recipientNumber);
        // The text is expanded anew at each send; the box and the MessageText setting keep it as
        // typed.
        record->SetBody(ExpandMessageText(txtBody->toPlainText()));
        const qint32 errorNumber = m_session->SendSms(record, true, true);
        // An error that belongs to the message itself leaves the modem running; any other error
        // number restarts it.
        if (errorNumber != 0 && !ErrorClassifier::IsMessageError(errorNumber))
            m_session->RestartModem(true);
    } catch (const KestalError &error) {
        // Caching, journalling or reporting failed after the send itself.
        m_context->log().PrintErr(error.record());
        m_report->ReportError(GetResString(7116), error.record(), true, false);
    }
}

// Checks in the order of the fields and stops at the first failure, with the focus in the empty
// field. A recipient of blanks counts as empty, but a text of blanks does not, since only the
// recipient is trimmed.
bool SingleSendPage::ValidateSingleSend()
{
    if (cmbDest->currentText().trimmed().isEmpty()) {
        m_report->ShowMsgBox(GetResString(7220), Dialogs::Exclamation, QString());
        cmbDest->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (txtBody->toPlainText().isEmpty()) {
        m_report->ShowMsgBox(GetResString(7221), Dialogs::Exclamation, QString());
        txtBody->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // A click on the button does not make Qt validate the box it leaves, so
    // the check of leaving the box runs here as well.
    return cmbDest_Validate();
}

// Returns the verdict of the phone-field check. The parsed recipient is refreshed whether or not
// the check passes, so RecipientNumber() follows the text left in the box.
bool SingleSendPage::cmbDest_Validate()
{
    const qint32 mode =
        m_context->settings().Language == QLatin1String("it") ? PhoneRewrite00AndIt39 : PhoneRewrite00;
    // Through the window's box, which answers by itself in unattended mode.
    const bool ok =
        CheckPhoneField([this](const QString &prompt, int buttons,
                               const QString &title) { return m_report->ShowMsgBox(prompt, buttons, title); },
                        cmbDest, false, mode, true);
    // The check may have rewritten a national number into its international form.
    cmbDest_Change();
    return ok;
}

void SingleSendPage::UpdateBodyCounter(int index)
{
    // Before attach there is no list page to look up, and both counters keep their text.
    if (!m_listPage)
        return;
    // Counts the expanded text, because that is what gets sent; the caption can therefore differ
    // from the number of characters in the box.
    const BodyCount count =
        CountBody(ExpandMessageText(body(index)->toPlainText()), flashBox(index)->isChecked());
    counter(index)->setText(count.caption());
    counter(index)->setToolTip(count.ucs2 ? QStringLiteral("UCS2") : QString());
}

// The counter follows every change, but the setting is written only once the program has started,
// so that filling the boxes at start does not overwrite it.
void SingleSendPage::txtBody_Change(int index)
{
    UpdateBodyCounter(index);
    if (initialising())
        return;
    Settings &settings = m_context->settings();
    if (index == 1)
        settings.MessageText = txtBody->toPlainText();
    else
        settings.MessageTextMulti = m_listPage->txtBody->toPlainText();
}

void SingleSendPage::showNotice(int id)
{
    m_report->ShowMsgBox(GetResString(id), Dialogs::Information, QString());
}

// Both pages share the one AskStatusReport setting, so it does not matter which twin was clicked.
// Switching the option off never restarts the modem.
void SingleSendPage::chkStatusReport_Click(int index)
{
    Settings &settings = m_context->settings();
    settings.AskStatusReport = receiptBox(index)->isChecked();
    if (settings.AskStatusReport && !initialising() && settings.RxMode == JournalMode::Ignore) {
        // Reports reach the program only after the modem is started again.
        showNotice(7225);
        m_session->RestartModem(false);
    }
}

void SingleSendPage::chkFlashSMS_Click(int index)
{
    Settings &settings = m_context->settings();
    // SmsSender compares this setting with 0 to choose the flash path; -1 stands for an ordinary
    // message.
    settings.MessageClass = flashBox(index)->isChecked() ? 0 : -1;
    if (flashBox(index)->isChecked() && !initialising())
        showNotice(7224);
}

// Keeps three things in step with the box: the name, the number and the PhoneNumber setting, which
// holds the whole text and not just the number. Code that changes the box with its signals blocked
// must call this itself.
void SingleSendPage::cmbDest_Change()
{
    const QString text = cmbDest->currentText();
    const PhonebookEntry recipient = ParseRecipient(text);
    m_recipientName = recipient.Name;
    m_recipientNumber = recipient.Number;
    if (m_context)
        m_context->settings().PhoneNumber = text;
}
