/*
 * Builds the settings controls that decide where three journals write and which character
 * separates their CSV fields, and keeps Settings in step with them. A table with one row per
 * journal ties its controls to pointers to Settings members, so one set of private methods serves
 * all three and the named handlers just pass an index. The constructor creates the controls and
 * the table, attach() supplies the context and connects the signals, and LoadConfigPage() then
 * fills the controls from Settings. Choosing a mode, picking a file or leaving a file box writes
 * back to Settings in memory; the apply button saves them and can restart the modem.
 */
#include "DataFilesFrame.h"

#include "records/AppContext.h"
#include "records/Journal.h"
#include "records/SessionServices.h"
#include "records/Settings.h"
#include "windows/AppImages.h"
#include "windows/KestalGUI.h"

#include "foundation/Dialogs.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/MPointer.h"
#include "foundation/ReportSink.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

DataFilesFrame::DataFilesFrame(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("frameFileConfig"));
    auto *grid = new QGridLayout(this);
    // The arrays hold the addresses of the public pointer members, so the loop below can assign
    // them. The same position must mean the same journal in each array: position 0 creates
    // lblTxMode, cmbTxMode and txtTxFilename and, through names, gives the box the object name
    // txtTxFilename.
    QLabel **modeLabels[] = {&lblTxMode, &lblRxMode, &lblIcMode};
    QComboBox **modes[] = {&cmbTxMode, &cmbRxMode, &cmbIcMode};
    QLabel **fileLabels[] = {&lblTxFilename, &lblRxFilename, &lblIcFilename};
    QLineEdit **boxes[] = {&txtTxFilename, &txtRxFilename, &txtIcFilename};
    QToolButton **selects[] = {&cmdSelTxFilename, &cmdSelRxFilename, &cmdSelIcFilename};
    const char *names[] = {"Tx", "Rx", "Ic"};
    for (int row = 0; row < 3; ++row) {
        const QString name = QString::fromLatin1(names[row]);
        *modeLabels[row] = new QLabel(this);
        *modes[row] = new QComboBox(this);
        *fileLabels[row] = new QLabel(this);
        *boxes[row] = new QLineEdit(this);
        *selects[row] = new QToolButton(this);
        (*modes[row])->setObjectName(QStringLiteral("cmb%1Mode").arg(name));
        (*boxes[row])->setObjectName(QStringLiteral("txt%1Filename").arg(name));
        (*selects[row])->setObjectName(QStringLiteral("cmdSel%1Filename").arg(name));
        (*selects[row])->setIcon(AppImage(QStringLiteral("open")));
        (*modeLabels[row])->setBuddy(*modes[row]);
        (*fileLabels[row])->setBuddy(*boxes[row]);
        grid->addWidget(*modeLabels[row], row, 0);
        grid->addWidget(*modes[row], row, 1);
        grid->addWidget(*fileLabels[row], row, 2);
        grid->addWidget(*boxes[row], row, 3);
        grid->addWidget(*selects[row], row, 4);
    }
    lblCsvSeparator = new QLabel(this);
    cmbCsvSeparator = new QComboBox(this);
    cmbCsvSeparator->setObjectName(QStringLiteral("cmbCsvSeparator"));
    lblCsvSeparator->setBuddy(cmbCsvSeparator);
    cmdConfigSave = new QPushButton(this);
    cmdConfigSave->setObjectName(QStringLiteral("cmdConfigSave"));
    grid->addWidget(lblCsvSeparator, 3, 0);
    grid->addWidget(cmbCsvSeparator, 3, 1);
    grid->addWidget(cmdConfigSave, 3, 3, 1, 2, Qt::AlignRight);
    grid->setColumnStretch(3, 1);

    // Incoming-call files share the received-messages folder.
    m_rows[Tx] = {cmbTxMode,
                  lblTxFilename,
                  txtTxFilename,
                  cmdSelTxFilename,
                  &Settings::TxMode,
                  &Settings::TxFilename,
                  &Settings::TxPath,
                  [](AppContext &c) -> Journal & { return c.TxFile(); },
                  7430,
                  QStringLiteral("tx_*.csv"),
                  true};
    // The values are positional and follow the field order of Row, so a field added or moved there
    // needs the same change in all three rows. The lambda looks the journal up when it is called,
    // because there is no context yet while the constructor runs.
    m_rows[Rx] = {cmbRxMode,
                  lblRxFilename,
                  txtRxFilename,
                  cmdSelRxFilename,
                  &Settings::RxMode,
                  &Settings::RxFilename,
                  &Settings::RxPath,
                  [](AppContext &c) -> Journal & { return c.RxFile(); },
                  7431,
                  QStringLiteral("rx_*.csv"),
                  false};
    m_rows[Ic] = {cmbIcMode,
                  lblIcFilename,
                  txtIcFilename,
                  cmdSelIcFilename,
                  &Settings::IcMode,
                  &Settings::IcFilename,
                  &Settings::RxPath,
                  [](AppContext &c) -> Journal & { return c.IcFile(); },
                  7432,
                  QStringLiteral("ic_*.csv"),
                  false};
    setEnabled(false);
}

void DataFilesFrame::attach(AppContext &context, ReportSink &report, SessionServices &session)
{
    // A second call stops here; otherwise each signal would be connected twice and one click would
    // run its handler twice. The three objects are kept as plain pointers, so they must outlive
    // the frame's use of them.
    if (m_context)
        return;
    m_context = &context;
    m_report = &report;
    m_session = &session;
    // activated: the user's choice, also of the item already selected (so
    // choosing "Save to file..." again opens the dialog again).
    connect(cmbTxMode, &QComboBox::activated, this, &DataFilesFrame::cmbTxMode_Click);
    connect(cmbRxMode, &QComboBox::activated, this, &DataFilesFrame::cmbRxMode_Click);
    connect(cmbIcMode, &QComboBox::activated, this, &DataFilesFrame::cmbIcMode_Click);
    connect(cmbCsvSeparator, &QComboBox::activated, this, &DataFilesFrame::cmbCsvSeparator_Click);
    connect(cmdSelTxFilename, &QToolButton::clicked, this, &DataFilesFrame::cmdSelTxFilename_Click);
    connect(cmdSelRxFilename, &QToolButton::clicked, this, &DataFilesFrame::cmdSelRxFilename_Click);
    connect(cmdSelIcFilename, &QToolButton::clicked, this, &DataFilesFrame::cmdSelIcFilename_Click);
    connect(cmdConfigSave, &QPushButton::clicked, this, &DataFilesFrame::cmdConfigSave_Click);
    // The filter is installed only here, so leaving a box before attach() neither checks nor
    // stores anything.
    for (const Row &row : m_rows)
        row.box->installEventFilter(this);
    setEnabled(true);
}

void DataFilesFrame::LoadConfigPage()
{
    if (!m_context)
        return;
    const Settings &settings = m_context->settings();
    // The separator is looked up by its character code: a semicolon is searched for as 59.
    SelectComboItemByData(cmbCsvSeparator, qint16(settings.CsvSeparator.unicode()));
    // Tx to Ic run from 0 to 2, exactly the indexes of m_rows; at() throws for any other index.
    for (int journal = Tx; journal <= Ic; ++journal)
        loadJournal(journal);
}

void DataFilesFrame::loadJournal(int journal)
{
    const Row &row = m_rows.at(journal);
    Settings &settings = m_context->settings();
    // The box must be filled before modeClick() runs: in FixedFile mode that method keeps the
    // box's text and writes it back, so a box filled later would cost the stored name.
    row.box->setText(settings.*row.filenameSetting);
    // A list always holds a selection once filled; clear it so that a stored
    // value no item carries leaves the list without one.
    row.mode->setCurrentIndex(-1);
    SelectComboItemByData(row.mode, qint16(qint32(settings.*row.modeSetting)));
    // Selecting an item in code does not emit activated, so the handler's work has to be started
    // by hand.
    if (row.mode->currentIndex() >= 0)
        modeClick(journal);
}

void DataFilesFrame::showSettings(const Settings &settings)
{
    if (m_context) {
        LoadConfigPage();
        return;
    }
    SelectComboItemByData(cmbCsvSeparator, qint16(settings.CsvSeparator.unicode()));
    txtTxFilename->setText(settings.TxFilename);
    SelectComboItemByData(cmbTxMode, qint16(qint32(settings.TxMode)));
    txtRxFilename->setText(settings.RxFilename);
    SelectComboItemByData(cmbRxMode, qint16(qint32(settings.RxMode)));
    txtIcFilename->setText(settings.IcFilename);
    SelectComboItemByData(cmbIcMode, qint16(qint32(settings.IcMode)));
}

void DataFilesFrame::cmbTxMode_Click()
{
    modeClick(Tx);
}
void DataFilesFrame::cmbRxMode_Click()
{
    modeClick(Rx);
}
void DataFilesFrame::cmbIcMode_Click()
{
    modeClick(Ic);
}
void DataFilesFrame::cmdSelTxFilename_Click()
{
    selectClick(Tx);
}
void DataFilesFrame::cmdSelRxFilename_Click()
{
    selectClick(Rx);
}
void DataFilesFrame::cmdSelIcFilename_Click()
{
    selectClick(Ic);
}
// No signal is connected to the LostFocus and Validate handlers; leaving a box reaches lostFocus()
// and validate() through eventFilter(). A direct call runs just its own half, so calling a
// LostFocus handler stores even an empty name.
void DataFilesFrame::txtTxFilename_LostFocus()
{
    lostFocus(Tx);
}
void DataFilesFrame::txtRxFilename_LostFocus()
{
    lostFocus(Rx);
}
void DataFilesFrame::txtIcFilename_LostFocus()
{
    lostFocus(Ic);
}
bool DataFilesFrame::txtTxFilename_Validate()
{
    return validate(Tx);
}
bool DataFilesFrame::txtRxFilename_Validate()
{
    return validate(Rx);
}
bool DataFilesFrame::txtIcFilename_Validate()
{
    return validate(Ic);
}

// Stores the selected mode, puts the file box into the state that mode needs, and last stores the
// name the box ends up with. It serves both the user's choice and loadJournal(). Without a
// selection it returns before touching either setting.
void DataFilesFrame::modeClick(int journal)
{
    const Row &row = m_rows.at(journal);
    if (!m_context || row.mode->currentIndex() < 0)
        return;
    Settings &settings = m_context->settings();
    settings.*row.modeSetting = static_cast<JournalMode>(row.mode->currentData().toInt());

    switch (settings.*row.modeSetting) {
    // The journal works out this name itself, so the box shows it but does not let it be edited.
    case JournalMode::PeriodicFile:
        row.box->setEnabled(true);
        row.box->setReadOnly(true);
        row.box->setText(row.journal(*m_context).TodayFilename());
        break;
    case JournalMode::FixedFile:
        row.box->setEnabled(true);
        row.box->setReadOnly(false);
        // While the program is initialising, filling the page must not open a file dialog for each
        // journal with a fixed file. A cancelled dialog leaves the mode chosen and the box's text
        // as it was.
        if (!initialising())
            selectClick(journal);
        break;
    // Emptying the box also empties the stored name below, so a later change back to FixedFile
    // starts without one.
    default:
        row.box->setEnabled(false);
        row.box->setText(QString());
        break;
    }

    // True only for FixedFile. PeriodicFile leaves the box enabled but read-only, so its label
    // stays active while the background turns to the button colour and the select button is
    // disabled.
    const bool editable = row.box->isEnabled() && !row.box->isReadOnly();
    QPalette palette = row.box->palette();
    palette.setColor(QPalette::Base,
                     QApplication::palette().color(editable ? QPalette::Base : QPalette::Button));
    row.box->setPalette(palette);
    row.label->setEnabled(row.box->isEnabled());
    row.select->setEnabled(editable);

    FocusControl(row.box);
    // Must follow the switch, which may have replaced the text with today's name, a chosen file or
    // nothing.
    settings.*row.filenameSetting = row.box->text();
}

// Lets the user pick the journal's file. A cancelled dialog, or one that fails to open, leaves
// both the box and the setting unchanged.
void DataFilesFrame::selectClick(int journal)
{
    const Row &row = m_rows.at(journal);
    if (!m_context || !m_context->dialogs())
        return;
    Settings &settings = m_context->settings();
    Dialogs::FileRequest request;
    request.title = GetResString(row.dialogTitleId);
    request.folder = settings.*row.folderSetting;
    request.fileName = row.initialName;
    request.filter = GetResString(7806);
    // A file to write to: the folder must exist, the file need not (the
    // journal creates it), and an existing one is appended to.
    request.forSaving = true;

    QString chosen;
    try {
        chosen = m_context->dialogs()->fileDialog(request);
    } catch (const std::exception &) {
        // A dialog that cannot be shown changes nothing.
        return;
    }
    if (chosen.isEmpty())
        return;
    // The default extension, as a name typed without one gets it.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".csv");
    // An absolute path keeps its meaning when the current folder changes. By now "sent" has become
    // "sent.csv", while "sent.txt" keeps its own extension.
    chosen = QFileInfo(chosen).absoluteFilePath();
    row.box->setText(chosen);
    settings.*row.filenameSetting = chosen;
}

void DataFilesFrame::lostFocus(int journal)
{
    const Row &row = m_rows.at(journal);
    if (!m_context)
        return;
    // Only the sent-messages name is trimmed; the other two are kept as typed.
    m_context->settings().*row.filenameSetting =
        row.trimOnLostFocus ? row.box->text().trimmed() : row.box->text();
}

// Spaces alone count as no name, but the box's text is only inspected, not trimmed. It works
// without a context, as showMessage() has its own fallback.
bool DataFilesFrame::validate(int journal)
{
    const Row &row = m_rows.at(journal);
    if (!row.box->text().trimmed().isEmpty())
        return true;
    showMessage(GetResString(7228), Dialogs::Exclamation);
    return false;
}

void DataFilesFrame::cmbCsvSeparator_Click()
{
    if (!m_context || cmbCsvSeparator->currentIndex() < 0)
        return;
    m_context->settings().CsvSeparator = QChar(cmbCsvSeparator->currentData().toInt());
}

void DataFilesFrame::cmdConfigSave_Click()
{
    // attach() sets the context and the session together, so this test also covers the uses of
    // m_session below.
    if (!m_context)
        return;
    MPointer busy;
    try {
        m_session->SaveSettings();
    } catch (const KestalError &error) {
        // An exception must not leave a Qt slot; the user learns why nothing
        // was applied.
        m_context->log().PrintErr(error.record());
        showMessage(error.description(), Dialogs::Exclamation, GetResString(7410));
        return;
    }
    // With the modem disconnected there is no connection to restart, so the user gets a plain
    // confirmation instead of a question.
    if (m_session->GetModemState() == ModemState::Disconnected) {
        showMessage(GetResString(7411), Dialogs::Information + Dialogs::OkOnly, GetResString(7410));
        return;
    }
    const int answer = showMessage(GetResString(7411) + QStringLiteral("\r\n\r\n") + GetResString(7412),
                                   Dialogs::Information + Dialogs::OkCancel, GetResString(7410));
    // Cancel declines only the restart; the settings are already saved.
    if (answer == Dialogs::Ok)
        m_session->RestartModem(false);
}

// Turns the loss of focus by a file box into a check followed by a store. The event is only
// observed: it still goes on to the base class and the box, which handles it as usual.
bool DataFilesFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && !m_validating) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Opening a list or leaving the window is not leaving the box.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            for (int journal = Tx; journal <= Ic; ++journal) {
                QLineEdit *box = m_rows.at(journal).box;
                if (watched != box)
                    continue;
                // After the focus change is over, so Qt does not undo a refusal.
                QTimer::singleShot(0, box, [this, journal, box] {
                    // The flag covers the whole check, including the return of the focus. If the
                    // user goes from an empty Tx box to an empty Rx box, the refusal pulls the
                    // focus back to Tx, and Rx loses it in turn; without the flag Rx would queue
                    // its own check and the two boxes would fight over the focus.
                    m_validating = true;
                    // A refused name is not stored, so the setting keeps its previous value while
                    // the box is empty.
                    if (validate(journal))
                        lostFocus(journal);
                    else if (box->isVisible() && box->isEnabled())
                        box->setFocus(Qt::OtherFocusReason);
                    m_validating = false;
                });
            }
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

int DataFilesFrame::showMessage(const QString &prompt, int style, const QString &title)
{
    if (m_report)
        return m_report->ShowMsgBox(prompt, style, title);
    if (m_context && m_context->dialogs())
        return m_context->dialogs()->messageBox(prompt, style, title);
    // With nowhere to show the question the answer is Cancel, so no caller takes silence for
    // consent; cmdConfigSave_Click() would not restart the modem.
    return Dialogs::Cancel;
}

bool DataFilesFrame::initialising() const
{
    return m_session && m_session->Initialising();
}
