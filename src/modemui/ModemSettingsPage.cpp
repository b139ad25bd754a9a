/*
 * Builds the modem settings group box and moves values both ways between its controls and the
 * Settings object of the AppContext. The constructor creates, lays out and connects the controls;
 * FillPortList then has to run before LoadConfigPage, which selects among items already in the
 * lists. User input reaches the small click and change handlers, which store their value at once.
 * The port and prefix boxes are also checked when the focus leaves them: eventFilter sees the
 * event and validateOnFocusOut runs the check a moment later. Messages go through the dialogs of
 * the AppContext, which may be absent.
 */
#include "ModemSettingsPage.h"

#include "records/AppContext.h"
#include "telvrax/ModemUtil.h"
#include "telvrax/PortMap.h"
#include "telvrax/SmppConfig.h"
#include "windows/KestalGUI.h"
#include "windows/QtDialogs.h"

#include "foundation/Dialogs.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// One spelling for the list items and for the search in SelectPort: port 3 gives "COM3". It has to
// stay upper case, because SelectPort compares it with the upper-cased item text.
QString portItemText(int port)
{
    return QStringLiteral("COM") + QString::number(port);
}

// Captions carry "&" as the access key mark, which a message box title would show as a plain
// character.
QString withoutAccessKey(const QString &caption)
{
    return QString(caption).remove(QLatin1Char('&'));
}

QToolButton *makeHelpButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(false);
    return button;
}

} // namespace

ModemSettingsPage::ModemSettingsPage(AppContext &context, QWidget *parent)
    : QGroupBox(parent), m_context(context)
{
    setObjectName(QStringLiteral("frameTabSheet2"));
    // Qt's default Tab order follows the order of construction, so moving a line in this block
    // changes the way the keyboard takes through the page.
    lblModemType = new QLabel(this);
    cmbModemType = new QComboBox(this);
    cmdHelpModemType = makeHelpButton(this);
    lblCommPort = new QLabel(this);
    cmbModemPort = new QComboBox(this);
    // Editable, so that a port the system does not list can be typed. NoInsert keeps Enter from
    // adding the typed text as an item, so the list holds just what FillPortList put there.
    cmbModemPort->setEditable(true);
    cmbModemPort->setInsertPolicy(QComboBox::NoInsert);
    cmdHelpModemPort = makeHelpButton(this);
    lblModemStatus = new QLabel(this);
    chkAutoDelete = new QCheckBox(this);
    chkReconnect = new QCheckBox(this);
    chkNotifications = new QCheckBox(this);
    chkSmsCommands = new QCheckBox(this);
    lblSmsCommandsOrig = new QLabel(this);
    txtSmsCommandsOrig = new QLineEdit(this);
    lbIntlPrefix = new QLabel(this);
    txtIntlPrefix = new QLineEdit(this);
    lblAlertMode = new QLabel(this);
    cmbAlertMode = new QComboBox(this);
    cmdConnect = new QPushButton(this);
    cmdReadMessages = new QPushButton(this);
    cmdSMSC = new QPushButton(this);
    cmdCallForward = new QPushButton(this);
    cmdSupport = new QPushButton(this);
    // The support window does not exist yet: the button stays off until it does.
    cmdSupport->setEnabled(false);

    // The object names repeat the member names, so that a lookup by name finds the control. A new
    // control needs its pair here as well.
    const QList<std::pair<QObject *, const char *>> names{{lblModemType, "lblModemType"},
                                                          {cmbModemType, "cmbModemType"},
                                                          {cmdHelpModemType, "cmdHelpModemType"},
                                                          {lblCommPort, "lblCommPort"},
                                                          {cmbModemPort, "cmbModemPort"},
                                                          {cmdHelpModemPort, "cmdHelpModemPort"},
                                                          {lblModemStatus, "lblModemStatus"},
                                                          {chkAutoDelete, "chkAutoDelete"},
                                                          {chkReconnect, "chkReconnect"},
                                                          {chkNotifications, "chkNotifications"},
                                                          {chkSmsCommands, "chkSmsCommands"},
                                                          {lbIntlPrefix, "lbIntlPrefix"},
                                                          {lblSmsCommandsOrig, "lblSmsCommandsOrig"},
                                                          {txtSmsCommandsOrig, "txtSmsCommandsOrig"},
                                                          {txtIntlPrefix, "txtIntlPrefix"},
                                                          {lblAlertMode, "lblAlertMode"},
                                                          {cmbAlertMode, "cmbAlertMode"},
                                                          {cmdConnect, "cmdConnect"},
                                                          {cmdReadMessages, "cmdReadMessages"},
                                                          {cmdSMSC, "cmdSMSC"},
                                                          {cmdCallForward, "cmdCallForward"},
                                                          {cmdSupport, "cmdSupport"}};
    for (const auto &[object, name] : names)
        object->setObjectName(QString::fromLatin1(name));

    // A label's access key works through its buddy: the key moves the focus to the box beside it.
    // Without a buddy the label would show the "&" itself.
    lblModemType->setBuddy(cmbModemType);
    lblCommPort->setBuddy(cmbModemPort);
    lbIntlPrefix->setBuddy(txtIntlPrefix);
    lblAlertMode->setBuddy(cmbAlertMode);
    lblSmsCommandsOrig->setBuddy(txtSmsCommandsOrig);
    // Room for a sign and seven digits, plus 16 pixels for the frame. This bounds the width, not
    // the length of the text: a longer prefix scrolls.
    txtIntlPrefix->setMaximumWidth(
        txtIntlPrefix->fontMetrics().horizontalAdvance(QStringLiteral("+0000000")) + 16);
    cmbModemPort->setMinimumContentsLength(8);
    // The width follows the items whenever they change, also when the list is filled after the
    // page was first shown.
    cmbModemType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    QFont statusFont = lblModemStatus->font();
    statusFont.setBold(true);
    lblModemStatus->setFont(statusFont);

    // Left: the modem and its options; right: the buttons that act on it.
    auto *fields = new QGridLayout;
    fields->addWidget(lblModemType, 0, 0);
    fields->addWidget(cmbModemType, 0, 1);
    fields->addWidget(cmdHelpModemType, 0, 2);
    fields->addWidget(lblCommPort, 1, 0);
    fields->addWidget(cmbModemPort, 1, 1);
    fields->addWidget(cmdHelpModemPort, 1, 2);
    fields->addWidget(lbIntlPrefix, 2, 0);
    fields->addWidget(txtIntlPrefix, 2, 1, Qt::AlignLeft);
    fields->addWidget(lblAlertMode, 3, 0);
    fields->addWidget(cmbAlertMode, 3, 1);
    fields->addWidget(chkAutoDelete, 4, 0, 1, 3);
    fields->addWidget(chkReconnect, 5, 0, 1, 3);
    fields->addWidget(chkNotifications, 6, 0, 1, 3);
    fields->addWidget(chkSmsCommands, 7, 0, 1, 3);
    // The senders row belongs to the check box above it, hence the indent of 20 pixels. It spans
    // four columns, one more than the check boxes, so the text box can use the stretching column
    // too.
    auto *senders = new QHBoxLayout;
    senders->addSpacing(20);
    senders->addWidget(lblSmsCommandsOrig);
    senders->addWidget(txtSmsCommandsOrig, 1);
    fields->addLayout(senders, 8, 0, 1, 4);
    // Column 3 takes the spare width, which keeps the help buttons close to their boxes when the
    // window grows.
    fields->setColumnStretch(3, 1);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(cmdConnect);
    buttons->addSpacing(6);
    buttons->addWidget(cmdReadMessages);
    buttons->addWidget(cmdSMSC);
    buttons->addWidget(cmdCallForward);
    buttons->addStretch(1);
    buttons->addWidget(cmdSupport);

    auto *modemRow = new QHBoxLayout;
    modemRow->addLayout(fields, 1);
    modemRow->addSpacing(12);
    modemRow->addLayout(buttons);

    // Starts empty and is filled by addDataFilesFrame. It stands before the final stretch, so a
    // frame added later still lands right under the modem controls.
    m_dataFilesArea = new QVBoxLayout;
    auto *page = new QVBoxLayout(this);
    page->addWidget(lblModemStatus);
    page->addLayout(modemRow);
    page->addLayout(m_dataFilesArea);
    page->addStretch(1);

    // These signals (activated, clicked, textEdited) come from user actions and not from
    // setCurrentIndex, setChecked or setText. LoadConfigPage can therefore fill the controls
    // without storing values again or raising message 7407, and has to call cmbModemType_Click
    // itself.
    connect(cmbModemType, &QComboBox::activated, this, &ModemSettingsPage::cmbModemType_Click);
    connect(cmbAlertMode, &QComboBox::activated, this, &ModemSettingsPage::cmbAlertMode_Click);
    connect(chkAutoDelete, &QCheckBox::clicked, this, &ModemSettingsPage::chkAutoDelete_Click);
    connect(chkReconnect, &QCheckBox::clicked, this, &ModemSettingsPage::chkReconnect_Click);
    connect(chkNotifications, &QCheckBox::clicked, this, &ModemSettingsPage::chkNotifications_Click);
    connect(chkSmsCommands, &QCheckBox::clicked, this, &ModemSettingsPage::chkSmsCommands_Click);
    connect(txtSmsCommandsOrig, &QLineEdit::textEdited, this, &ModemSettingsPage::txtSmsCommandsOrig_Change);
    connect(cmdHelpModemType, &QToolButton::clicked, this, &ModemSettingsPage::cmdHelpModemType_Click);
    connect(cmdHelpModemPort, &QToolButton::clicked, this, &ModemSettingsPage::cmdHelpModemPort_Click);
    // A port chosen from the list is as good as one typed and left.
    connect(cmbModemPort, &QComboBox::activated, this, [this] { cmbModemPort_Validate(); });
    // These two boxes hold free text that can be refused, so their loss of focus is watched. The
    // senders box needs no filter, since its handler accepts whatever is typed.
    txtIntlPrefix->installEventFilter(this);
    cmbModemPort->installEventFilter(this);
    applyOwnStrings();
}

// Each string holds a caption and a tooltip with "|" between them. value() returns an empty string
// for an absent piece, so a text without "|" simply gives no tooltip; anything after a second "|"
// is dropped. LoadConfigPage calls this again, so the texts are read afresh with each load.
void ModemSettingsPage::applyOwnStrings()
{
    // The main window's string table has no entry for these controls.
    const QStringList pieces = GetResString(1080).split(u'|');
    lblSmsCommandsOrig->setText(pieces.value(0));
    lblSmsCommandsOrig->setToolTip(pieces.value(1));
    txtSmsCommandsOrig->setToolTip(pieces.value(1));
    const QStringList reconnect = GetResString(1081).split(u'|');
    chkReconnect->setText(reconnect.value(0));
    chkReconnect->setToolTip(reconnect.value(1));
    const QStringList notifications = GetResString(7654).split(u'|');
    chkNotifications->setText(notifications.value(0));
    chkNotifications->setToolTip(notifications.value(1));
}

// The layout makes the page the parent of the frame, so the page deletes it. A second call adds
// another frame below the first.
void ModemSettingsPage::addDataFilesFrame(QWidget *frame)
{
    m_dataFilesArea->addWidget(frame);
}

// Clearing the box also drops its selection and typed text, and Qt makes the first item added the
// current one. SelectPort has to follow to bring the configured port back; CommPort itself is not
// touched here.
void ModemSettingsPage::FillPortList()
{
    const qint16 commPort = m_context.settings().CommPort;
    const PortMap ports = PortMap::fromFoundIni();
    cmbModemPort->clear();
    bool listed = false;
    for (int port : ModemUtil::SerialPorts()) {
        cmbModemPort->addItem(portItemText(port), port);
        cmbModemPort->setItemData(cmbModemPort->count() - 1, ports.devicePath(port), Qt::ToolTipRole);
        listed = listed || port == commPort;
    }
    // Keeps the configured port selectable while its device is unplugged: with ports 1 and 4 found
    // and CommPort 7, the list reads COM1, COM4, COM7. This item gets no device tooltip.
    if (!listed)
        cmbModemPort->addItem(portItemText(commPort), int(commPort));
}

// When no item matches, the current selection stays as it was.
void ModemSettingsPage::SelectPort()
{
    const QString wanted = portItemText(m_context.settings().CommPort);
    for (int i = 0; i < cmbModemPort->count(); ++i) {
        if (cmbModemPort->itemText(i).toUpper() == wanted) {
            cmbModemPort->setCurrentIndex(i);
            break;
        }
    }
    // Has to come after the selection, because choosing an item writes its text into the box, over
    // a gateway address.
    showPortOrGateway();
}

// The type comes first: cmbModemType_Click stores the type selected in the list, and SelectPort
// depends on it when it decides what the port box shows.
void ModemSettingsPage::LoadConfigPage()
{
    Settings &settings = m_context.settings();
    SelectComboItemByData(cmbModemType, settings.ModemType);
    cmbModemType_Click();
    SelectPort();
    // An empty prefix is shown as "+", and the prefix handlers store a lone "+" as empty again.
    // Both directions have to change together.
    txtIntlPrefix->setText(settings.IntlPrefix.isEmpty() ? QStringLiteral("+") : settings.IntlPrefix);
    chkAutoDelete->setChecked(settings.AutoDelete);
    chkReconnect->setChecked(settings.Reconnect);
    chkNotifications->setChecked(settings.DesktopNotifications);
    chkSmsCommands->setChecked(settings.SmsCommands);
    // The reverse of the split in txtSmsCommandsOrig_Change: the patterns "+39*" and "+41*" are
    // shown as "+39*,+41*".
    txtSmsCommandsOrig->setText(settings.SmsCommandsOrig.join(u','));
    applyOwnStrings();
    SelectComboItemByData(cmbAlertMode, qint32(settings.AlertMode));
}

// With nothing selected in the list the stored type stays, and just the port controls are brought
// in line with it. CommPort is kept while the port box is disabled, so it is there again when a
// real modem is chosen.
void ModemSettingsPage::cmbModemType_Click()
{
    Settings &settings = m_context.settings();
    if (cmbModemType->currentIndex() >= 0)
        settings.ModemType = cmbModemType->currentData().toInt();
    // The simulator has no port; a gateway has its address in Telvrax.ini.
    const bool realModem = settings.ModemType != -1 && settings.ModemType != SmppConfig::ModemType;
    cmbModemPort->setEnabled(realModem);
    lblCommPort->setEnabled(realModem);
    showPortOrGateway();
}

// setEditText changes the visible text but neither the current index nor CommPort. That is how the
// port's name returns after a gateway was shown: it is taken again from the item still selected.
void ModemSettingsPage::showPortOrGateway()
{
    if (m_context.settings().ModemType == SmppConfig::ModemType)
        cmbModemPort->setEditText(SmppConfig::load().hostAndPort());
    else if (cmbModemPort->currentIndex() >= 0)
        cmbModemPort->setEditText(cmbModemPort->itemText(cmbModemPort->currentIndex()));
}

// Works on the text in the box, typed or chosen, in any case: "com3" stores 3. "COMX" fails the
// pattern and becomes -1, and "COM70000" exceeds the limit; both bring message 7202 and leave
// CommPort as it was. The text is not trimmed, so a leading blank is refused too.
bool ModemSettingsPage::cmbModemPort_Validate()
{
    const QString text = cmbModemPort->currentText().toUpper();
    static const QRegularExpression pattern(QStringLiteral("^COM[0-9]"));
    // The number the text starts with from its fourth character, as Val reads
    // it; one beyond the 16-bit setting would be stored as another port.
    const double number = pattern.match(text).hasMatch() ? Val(text.mid(3)) : -1;
    // The range is tested on the double, before the cast: 32767 is the last number accepted.
    if (number >= 0 && number <= std::numeric_limits<qint16>::max()) {
        m_context.settings().CommPort = static_cast<qint16>(number);
        return true;
    }
    showMessage(GetResString(7202), Dialogs::Exclamation);
    return false;
}

// Stores the text without checking it, so it relies on txtIntlPrefix_Validate having accepted the
// text just before, which is the order validateOnFocusOut keeps.
void ModemSettingsPage::txtIntlPrefix_LostFocus()
{
    const QString text = txtIntlPrefix->text().trimmed();
    m_context.settings().IntlPrefix = text == QLatin1String("+") ? QString() : text;
}

// Accepts an optional leading "+" and digits, after trimming: "+39" and "0039" are stored as
// typed, "+" as empty. "39+" or "+3 9" is refused and leaves the stored prefix alone.
bool ModemSettingsPage::txtIntlPrefix_Validate()
{
    const QString text = txtIntlPrefix->text().trimmed();
    static const QRegularExpression pattern(QStringLiteral("^\\+?[0-9]*$"));
    if (pattern.match(text).hasMatch()) {
        m_context.settings().IntlPrefix = text == QLatin1String("+") ? QString() : text;
        return true;
    }
    showMessage(GetResString(7226), Dialogs::Exclamation);
    return false;
}

// Like the two handlers below, this reads the box and not the signal's argument, so it can also be
// called directly after the box was set in code.
void ModemSettingsPage::chkAutoDelete_Click()
{
    m_context.settings().AutoDelete = chkAutoDelete->isChecked();
}

void ModemSettingsPage::chkReconnect_Click()
{
    m_context.settings().Reconnect = chkReconnect->isChecked();
}

void ModemSettingsPage::chkNotifications_Click()
{
    m_context.settings().DesktopNotifications = chkNotifications->isChecked();
}

// The setting is stored before the senders are looked at, and the message is mere information:
// remote control stays on. all_of is true for an empty list, so no patterns at all counts as
// nobody, as does a list of blanks; one pattern with text is enough to keep quiet.
void ModemSettingsPage::chkSmsCommands_Click()
{
    Settings &settings = m_context.settings();
    settings.SmsCommands = chkSmsCommands->isChecked();
    if (!settings.SmsCommands)
        return;
    // Only empty patterns (or none) let nobody through in practice.
    const bool nobody = std::all_of(settings.SmsCommandsOrig.cbegin(), settings.SmsCommandsOrig.cend(),
                                    [](const QString &pattern) { return pattern.trimmed().isEmpty(); });
    if (nobody)
        showMessage(GetResString(7407), Dialogs::Information);
}

// Runs at each edit, so half-typed lists are normal. Empty pieces are left out: "+39*, ,+41*"
// gives two patterns. The box keeps the text as typed, so the cursor does not jump.
void ModemSettingsPage::txtSmsCommandsOrig_Change()
{
    // A phone number holds no blank, so one typed after a comma is not meant
    // as part of the next pattern: "+39*, +41*" allows both.
    QStringList patterns;
    for (const QString &piece : txtSmsCommandsOrig->text().split(u',')) {
        if (!piece.trimmed().isEmpty())
            patterns << piece.trimmed();
    }
    m_context.settings().SmsCommandsOrig = patterns;
}

// The item data carries the SoundAlerts value as a number; with no selection the stored mode
// stays.
void ModemSettingsPage::cmbAlertMode_Click()
{
    if (cmbAlertMode->currentIndex() >= 0)
        m_context.settings().AlertMode = static_cast<SoundAlerts>(cmbAlertMode->currentData().toInt());
}

// String 7403 takes the address as its argument, while 7830 is the text for when there is none.
void ModemSettingsPage::cmdHelpModemType_Click()
{
    // The download page only when one is configured.
    const QString profiles = m_context.settings().ProfilesAddress();
    showHelpBox(profiles.isEmpty() ? GetResString(7830) : GetResString(7403, profiles), lblModemType, 11012);
}

void ModemSettingsPage::cmdHelpModemPort_Click()
{
    showHelpBox(GetResString(7404), lblCommPort, 11015);
}

// The handler has to be set before the box opens, since Help can be pressed while it is up, and is
// reset once messageBox returns. With dialogs other than QtDialogs the box still appears, without
// a handler being set.
void ModemSettingsPage::showHelpBox(const QString &prompt, const QLabel *label, int topic)
{
    Dialogs *dialogs = m_context.dialogs();
    if (!dialogs)
        return;
    const QString title = withoutAccessKey(label->text());
    const int style = Dialogs::Information + Dialogs::HelpButton;
    // Help opens the manual at the box's topic and leaves the box open; then
    // the program's Help goes back to the manual's start.
    const QString helpFile = m_context.settings().HelpFile;
    AppContext *context = &m_context; // it outlives the page; the handler stays with the dialogs
    // Builds a handler for one topic: 11012 opens the manual's address with "#11012" at its end, 0
    // opens it without a fragment. File name and title are captured as copies, because the handler
    // set last is still in use after this method has returned.
    auto opener = [context, helpFile, title](int topicNumber) {
        return [context, helpFile, title, topicNumber] {
            QUrl url = QUrl::fromLocalFile(helpFile);
            if (topicNumber != 0)
                url.setFragment(QString::number(topicNumber));
            OpenOnDesktop(url.toString(), context->dialogs(), &context->log(), title);
        };
    };
    auto *qtDialogs = dynamic_cast<QtDialogs *>(dialogs);
    if (qtDialogs)
        qtDialogs->setHelpHandler(opener(topic));
    dialogs->messageBox(prompt, style, title);
    if (qtDialogs)
        qtDialogs->setHelpHandler(opener(0));
}

// With a command line file, or without dialogs, no box appears and the caller gets the result of
// the style's default button, as if the user had accepted it. An empty title becomes the program's
// name.
int ModemSettingsPage::showMessage(const QString &prompt, int style, const QString &title)
{
    Dialogs *dialogs = m_context.dialogs();
    if (!m_context.CommandLineFile().isEmpty() || !dialogs)
        return DefaultButtonResult(style);
    return dialogs->messageBox(prompt, style, title.isEmpty() ? ProgramName() : title);
}

// The event is passed on in either case, so the boxes still do their own focus handling.
// m_validating holds back a second check while one is running, for the message and the returned
// focus cause focus events of their own.
bool ModemSettingsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && !m_validating) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Opening the list or leaving the window is not leaving the box.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            if (watched == txtIntlPrefix)
                validateOnFocusOut(
                    txtIntlPrefix, [this] { return txtIntlPrefix_Validate(); },
                    [this] { txtIntlPrefix_LostFocus(); });
            else if (watched == cmbModemPort)
                validateOnFocusOut(
                    cmbModemPort, [this] { return cmbModemPort_Validate(); }, nullptr);
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

void ModemSettingsPage::validateOnFocusOut(QWidget *box, const std::function<bool()> &validate,
                                           const std::function<void()> &lostFocus)
{
    // The handlers are captured by copy, because the caller's function objects are gone when the
    // timer fires. With the box as context object, Qt drops the call if the box is destroyed
    // first.
    QTimer::singleShot(0, box, [this, box, validate, lostFocus] {
        m_validating = true;
        const bool accepted = validate();
        if (accepted && lostFocus)
            lostFocus();
        // A box that was hidden or disabled in the meantime, such as the port box after a change
        // to the gateway, cannot take the focus back.
        if (!accepted && box->isVisible() && box->isEnabled())
            box->setFocus(Qt::OtherFocusReason);
        // Cleared after setFocus: giving the focus back can take it from the other watched box,
        // whose check would otherwise start and the two could pull the focus to and fro.
        m_validating = false;
    });
}
