#pragma once

#include "records/Settings.h"

#include <QGroupBox>

#include <array>
#include <functional>

class AppContext;
class Journal;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ReportSink;
class SessionServices;

// The "Data files" frame of the settings page: for each journal (sent
// messages, received messages, incoming calls) its mode list, file label,
// file box and select button, the CSV separator and the apply button. Every
// change goes into Settings at once; the journals take it when they open at
// the next modem start, which is why the apply button offers a restart.
//
// The frame is shown disabled until attach() hands it the program's objects
// and the main window's services; from then on it acts.
class DataFilesFrame : public QGroupBox
{
    Q_OBJECT
public:
    explicit DataFilesFrame(QWidget *parent = nullptr);

    // Connects the handlers and enables the frame; its message boxes go
    // through the report, the settings' save and the restart through the
    // session.
    void attach(AppContext &context, ReportSink &report, SessionServices &session);

    // The data-file part of filling the settings page: separator, then each
    // journal's file box and mode list, whose click handlers then give the
    // boxes their states and write the settings back. A stored value that no
    // item carries leaves its list without selection and the setting as it
    // was. Before attach() it only shows the values.
    void LoadConfigPage();
    // Kept for the main window's layout code: LoadConfigPage() once
    // attached, otherwise the values of settings shown as they are.
    void showSettings(const Settings &settings);

    // Handlers (public so that the main window, the service-centre dialog
    // and tests can run them).
    void cmbTxMode_Click();
    void cmbRxMode_Click();
    void cmbIcMode_Click();
    void cmbCsvSeparator_Click();
    void cmdSelTxFilename_Click();
    void cmdSelRxFilename_Click();
    void cmdSelIcFilename_Click();
    void txtTxFilename_LostFocus();
    void txtRxFilename_LostFocus();
    void txtIcFilename_LostFocus();
    // false (after message 7228) when the box holds no name.
    bool txtTxFilename_Validate();
    bool txtRxFilename_Validate();
    bool txtIcFilename_Validate();
    void cmdConfigSave_Click();

    QLabel *lblTxMode, *lblRxMode, *lblIcMode;
    QComboBox *cmbTxMode, *cmbRxMode, *cmbIcMode;
    QLabel *lblTxFilename, *lblRxFilename, *lblIcFilename;
    QLineEdit *txtTxFilename, *txtRxFilename, *txtIcFilename;
    QToolButton *cmdSelTxFilename, *cmdSelRxFilename, *cmdSelIcFilename;
    QLabel *lblCsvSeparator;
    QComboBox *cmbCsvSeparator;
    QPushButton *cmdConfigSave;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum JournalIndex { Tx = 0, Rx = 1, Ic = 2 };
    // One journal's controls and the settings they edit.
    struct Row
    {
        QComboBox *mode = nullptr;
        QLabel *label = nullptr;
        QLineEdit *box = nullptr;
        QToolButton *select = nullptr;
        JournalMode Settings::*modeSetting = nullptr;
        QString Settings::*filenameSetting = nullptr;
        QString Settings::*folderSetting = nullptr;
        std::function<Journal &(AppContext &)> journal;
        int dialogTitleId = 0;
        QString initialName;
        bool trimOnLostFocus = false;
    };

    void modeClick(int journal);
    void selectClick(int journal);
    void lostFocus(int journal);
    bool validate(int journal);
    void loadJournal(int journal);
    int showMessage(const QString &prompt, int style, const QString &title = QString());
    bool initialising() const;

    AppContext *m_context = nullptr;
    ReportSink *m_report = nullptr;
    SessionServices *m_session = nullptr;
    std::array<Row, 3> m_rows{};
    bool m_validating = false;
};
