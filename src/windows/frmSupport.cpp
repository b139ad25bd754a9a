/*
 * Builds the support window and turns its buttons, its logo and its chat label into targets that
 * shellOpen hands to the desktop. The constructor makes and wires the widgets, Form_Load gives
 * them their captions, and Form_Update refills the data each time the window is activated. Modem
 * data is asked for again at every read: currentModemData emits ModemDataWanted, and the owner has
 * to answer with SetModemData before the emit returns. Since the menu can run some actions before
 * the window was ever filled, those actions take what they need from the settings and the modem
 * data themselves.
 */
#include "frmSupport.h"

#include "KestalGUI.h"
#include "ResStrings.h"

#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/Log.h"
#include "records/AppContext.h"

#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Read-only rather than disabled, so the user can still select and copy the text, an IMEI for
// instance.
QLineEdit *readOnlyBox(QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setReadOnly(true);
    return box;
}

// Caption text with its access-key marker removed, for the log.
QString plain(const QString &caption)
{
    // QString::remove works in place, hence the copy: "&Help" comes back as "Help" and the widget
    // keeps its access key.
    QString text = caption;
    return text.remove(u'&');
}

} // namespace

// Qt::Window makes this a window of its own even with a parent, which still deletes it. No caption
// or data is set here; until Form_Load has run the buttons have no text.
frmSupport::frmSupport(AppContext &context, QWidget *parent) : QWidget(parent, Qt::Window), m_context(context)
{
    setObjectName(QStringLiteral("frmSupport"));
    cmdClose = new QPushButton(this);
    cmdHelp = new QPushButton(this);
    cmdOpenLogFile = new QPushButton(this);
    cmdOpenLogFolder = new QPushButton(this);
    cmdDownloadProfile = new QPushButton(this);
    cmdSupportRequest = new QPushButton(this);
    Label1 = new QLabel(this);
    txtModemData = readOnlyBox(this);
    Label2 = new QLabel(this);
    txtModemIMEI = readOnlyBox(this);
    txtLogFilename = readOnlyBox(this);
    txtLogPathname = readOnlyBox(this);
    txtDownloadModemProfiles = readOnlyBox(this);
    txtSupportEmail = readOnlyBox(this);
    Label3 = new QLabel(this);
    lblSkypeAccount = new QLabel(this);
    lblErrorMsg = new QLabel(this);
    imgLogo = new QLabel(this);

    // The buddy receives the focus when the label's access key is pressed, so the keys work once
    // Form_Load has set the captions.
    Label1->setBuddy(txtModemData);
    Label2->setBuddy(txtModemIMEI);
    lblErrorMsg->setWordWrap(true);
    lblErrorMsg->setStyleSheet(QStringLiteral("color: #b00020;"));
    lblSkypeAccount->setCursor(Qt::PointingHandCursor);
    // Focusable, so Label3's access key reaches it and Enter or Space opens the chat.
    lblSkypeAccount->setFocusPolicy(Qt::StrongFocus);
    lblSkypeAccount->setStyleSheet(
        QStringLiteral("QLabel:enabled { color: #1565c0; text-decoration: underline; }"));
    Label3->setBuddy(lblSkypeAccount);
    // A QLabel has no clicked signal, so clicks on this label and on the logo, and the label's
    // keys, are picked up in eventFilter.
    lblSkypeAccount->installEventFilter(this);
    imgLogo->setCursor(Qt::PointingHandCursor);
    imgLogo->installEventFilter(this);
    imgLogo->setStyleSheet(
        QStringLiteral("QLabel { font-weight: bold; font-size: 14pt; } QLabel:enabled { color: #1565c0; }"));
    for (QPushButton *button :
         {cmdOpenLogFile, cmdOpenLogFolder, cmdDownloadProfile, cmdSupportRequest, cmdHelp, cmdClose})
        button->setAutoDefault(false);
    cmdClose->setDefault(true);

    auto *grid = new QGridLayout;
    // In each pair the caption uses row as it is and the value box advances it afterwards; a new
    // pair has to keep the row++ on its last widget, or the next pair lands in the same cells.
    int row = 0;
    grid->addWidget(Label1, row, 0);
    grid->addWidget(txtModemData, row++, 1);
    grid->addWidget(Label2, row, 0);
    grid->addWidget(txtModemIMEI, row++, 1);
    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    grid->addWidget(rule, row++, 0, 1, 2);
    grid->addWidget(cmdOpenLogFile, row, 0);
    grid->addWidget(txtLogFilename, row++, 1);
    grid->addWidget(cmdOpenLogFolder, row, 0);
    grid->addWidget(txtLogPathname, row++, 1);
    grid->addWidget(cmdDownloadProfile, row, 0);
    grid->addWidget(txtDownloadModemProfiles, row++, 1);
    grid->addWidget(cmdSupportRequest, row, 0);
    grid->addWidget(txtSupportEmail, row++, 1);
    grid->addWidget(Label3, row, 0);
    grid->addWidget(lblSkypeAccount, row++, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(1, 320);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(imgLogo);
    buttons->addStretch(1);
    buttons->addWidget(cmdHelp);
    buttons->addWidget(cmdClose);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(lblErrorMsg);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(cmdClose, &QPushButton::clicked, this, &frmSupport::cmdClose_Click);
    connect(cmdHelp, &QPushButton::clicked, this, &frmSupport::cmdHelp_Click);
    connect(cmdOpenLogFile, &QPushButton::clicked, this, &frmSupport::cmdOpenLogFile_Click);
    connect(cmdOpenLogFolder, &QPushButton::clicked, this, &frmSupport::cmdOpenLogFolder_Click);
    connect(cmdDownloadProfile, &QPushButton::clicked, this, &frmSupport::cmdDownloadProfile_Click);
    connect(cmdSupportRequest, &QPushButton::clicked, this, &frmSupport::cmdSupportRequest_Click);
}

// A hidden label takes no room in the layout, so an empty message leaves no gap above the buttons.
void frmSupport::SetErrorMsg(const QString &text)
{
    lblErrorMsg->setText(text);
    lblErrorMsg->setVisible(!text.isEmpty());
}

void frmSupport::Form_Load()
{
    const ResStringTable table{{cmdClose, 1},
                               {cmdHelp, 3},
                               {cmdOpenLogFile, 4},
                               {cmdOpenLogFolder, 6},
                               {cmdDownloadProfile, 8},
                               {cmdSupportRequest, 10},
                               {Label1, 13},
                               {Label2, 15},
                               {Label3, 18}};
    ApplyResStrings(this, 500, table);
    imgLogo->setText(GetResString(105));
    // Runs the present text through SetErrorMsg for its effect on visibility: a label nobody has
    // filled is hidden, and a message set earlier stays.
    SetErrorMsg(lblErrorMsg->text());
}

// Refills every box from the owner's data and the settings, then lets refreshLinks decide which
// rows are seen. It can run any number of times, as nothing is appended.
void frmSupport::Form_Update()
{
    // This refers to m_modemData itself, not to a copy. modemText below asks the owner once more,
    // so the IMEI read after it belongs to that later answer.
    const ModemData &data = currentModemData();
    const QFileInfo log(data.logPath);
    txtLogFilename->setText(log.fileName());
    // The path is split over two boxes: for /tmp/gsm/modem.log the name box gets modem.log and
    // this one the folder /tmp/gsm.
    txtLogPathname->setText(LongPathName(log.absolutePath()));
    txtModemData->setText(modemText());
    txtModemIMEI->setText(data.imei);
    txtSupportEmail->setText(m_context.settings().SupportMail);
    txtDownloadModemProfiles->setText(ProfilesAddress());
    lblSkypeAccount->setText(m_context.settings().SupportChat);
    refreshLinks();
}

// The button or caption of a row and its value box are switched by the same condition, so a grid
// row vanishes as a whole. SupportWeb governs both the profiles row and the logo.
void frmSupport::refreshLinks()
{
    // What is not configured is not shown at all, rather than shown empty or greyed.
    const Settings &settings = m_context.settings();
    cmdDownloadProfile->setVisible(CanDownloadProfile());
    txtDownloadModemProfiles->setVisible(CanDownloadProfile());
    cmdSupportRequest->setVisible(CanContactSupport());
    txtSupportEmail->setVisible(CanContactSupport());
    lblSkypeAccount->setVisible(!settings.SupportChat.isEmpty());
    Label3->setVisible(!settings.SupportChat.isEmpty());
    imgLogo->setVisible(!settings.SupportWeb.isEmpty());
    // The tip shows the address imgLogo_Click opens. The two parts are joined without a separator:
    // a site ending in "/" and the language "en" give an address ending in "/en".
    imgLogo->setToolTip(settings.SupportWeb.isEmpty() ? QString() : settings.SupportWeb + settings.Language);
}

// Decides both the visibility of the mail row and whether cmdSupportRequest_Click does anything,
// so the two cannot disagree.
bool frmSupport::CanContactSupport() const
{
    return !m_context.settings().SupportMail.isEmpty();
}

// The profiles page has no setting of its own to test; it depends on the support web site being
// set.
bool frmSupport::CanDownloadProfile() const
{
    return !m_context.settings().SupportWeb.isEmpty();
}

QString frmSupport::ProfilesAddress() const
{
    return m_context.settings().ProfilesAddress();
}

// The signal has to be connected directly, in the same thread: a queued answer would arrive after
// the return. When nobody answers, the data last set is returned, or empty strings if there was
// none. The reference stays valid as long as the window, but its content changes with the next
// SetModemData.
const frmSupport::ModemData &frmSupport::currentModemData()
{
    emit ModemDataWanted();
    return m_modemData;
}

QString frmSupport::modemText()
{
    const ModemData &data = currentModemData();
    // Trimming covers a missing half: no manufacturer and the model "M1" give "M1" instead of "
    // M1", and two empty parts give an empty text, which cmdSupportRequest_Click can test for.
    return (data.manufacturer + u' ' + data.model).trimmed();
}

void frmSupport::shellOpen(const QString &target, const QString &what)
{
    OpenOnDesktop(target, m_context.dialogs(), &m_context.log(), what);
}

// Asks for the path at the moment of the click instead of reading the text boxes, so it works from
// the menu before the window was filled and follows a log that has moved.
void frmSupport::cmdOpenLogFile_Click()
{
    shellOpen(currentModemData().logPath, plain(cmdOpenLogFile->text()));
}

void frmSupport::cmdOpenLogFolder_Click()
{
    shellOpen(QFileInfo(currentModemData().logPath).absolutePath(), plain(cmdOpenLogFolder->text()));
}

void frmSupport::cmdDownloadProfile_Click()
{
    // The menu calls this before the window was ever filled: take the address from the settings.
    if (CanDownloadProfile())
        shellOpen(ProfilesAddress(), plain(cmdDownloadProfile->text()));
}

void frmSupport::cmdSupportRequest_Click()
{
    // Hiding the button does not stop a direct call from the menu, so the setting is tested here
    // as well.
    if (!CanContactSupport())
        return;
    // The action can run before the window was ever shown.
    if (txtModemData->text().isEmpty())
        txtModemData->setText(modemText());
    // Each box is tested on its own, as a modem may report its IMEI but no model, or the reverse.
    // A box that is already filled is used as it stands, so the mail says what the window shows.
    if (txtModemIMEI->text().isEmpty())
        txtModemIMEI->setText(currentModemData().imei);
    const QString subject = GetResString(7501);
    const QString body = GetResString(7502, txtModemData->text().trimmed(), txtModemIMEI->text().trimmed());
    shellOpen(MailtoLink(m_context.settings().SupportMail, subject, body), plain(cmdSupportRequest->text()));
}

// Subject and body go through encode; the address is inserted unchanged. The encoding is one pass
// over the input, so a "%" it writes itself is not encoded a second time.
QString frmSupport::MailtoLink(const QString &address, const QString &subject, const QString &body)
{
    const auto encode = [](const QString &text) {
        QString result;
        result.reserve(text.size() + 64);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\r' || c == u'\n') {
                // CR LF, a lone LF or a lone CR: one line break.
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    ++i;
                // "a\r\nb" becomes "a%0D%0Ab" with one break, while "\n\r" gives two, because only
                // CR followed by LF is taken as a pair.
                result += QStringLiteral("%0D%0A");
            } else if (c == u'%' || c == u'&' || c == u'#' || c == u'+') {
                // The character's code in upper-case hex: "&" is 0x26 and gives "%26", "+" is 0x2B
                // and gives "%2B".
                result += u'%' + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
            } else {
                result += c;
            }
        }
        return result;
    };
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") + encode(subject) +
           QStringLiteral("&body=") + encode(body);
}

void frmSupport::cmdClose_Click()
{
    close();
}

void frmSupport::cmdHelp_Click()
{
    QUrl url = QUrl::fromLocalFile(m_context.settings().HelpFile);
    // Set as the URL's fragment because a "#" inside the local path would be taken as part of the
    // file name and encoded.
    url.setFragment(QStringLiteral("10000"));
    shellOpen(url.toString(), plain(cmdHelp->text()));
}

void frmSupport::imgLogo_Click()
{
    const Settings &settings = m_context.settings();
    if (!settings.SupportWeb.isEmpty())
        shellOpen(settings.SupportWeb + settings.Language, QString());
}

void frmSupport::lblSkypeAccount_Click()
{
    const QString account = lblSkypeAccount->text();
    if (!account.isEmpty())
        shellOpen(QStringLiteral("skype:") + account + QStringLiteral("?chat"),
                  plain(Label3->text()).trimmed());
}

// Activation covers the first showing as well as every return to the window, so a modem or log
// changed in the meantime is shown without a refresh button.
bool frmSupport::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        Form_Update();
    return QWidget::event(event);
}

bool frmSupport::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblSkypeAccount && event->type() == QEvent::KeyPress && lblSkypeAccount->isEnabled()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            lblSkypeAccount_Click();
            // Consumes the key so that it is not handled a second time by the label or passed on
            // to the window.
            return true;
        }
    }
    // Acts on the release of the left button, as a push button does. The event is not consumed:
    // the base class result is returned and the label still sees its mouse events.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == lblSkypeAccount && lblSkypeAccount->isEnabled())
            lblSkypeAccount_Click();
        else if (watched == imgLogo && imgLogo->isEnabled())
            imgLogo_Click();
    }
    return QWidget::eventFilter(watched, event);
}
