#pragma once

#include <QGroupBox>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The "Data files" frame of the settings page: for each journal its mode
// list, file label, file box and select button, the CSV separator and the
// apply button. It shows the stored settings; until its handlers exist it is
// shown disabled, so nothing here pretends to act.
class DataFilesFrame : public QGroupBox
{
    Q_OBJECT
public:
    explicit DataFilesFrame(QWidget *parent = nullptr);

    // Shows the values held in Settings (no handler runs).
    void showSettings(const class Settings &settings);

    QLabel *lblTxMode, *lblRxMode, *lblIcMode;
    QComboBox *cmbTxMode, *cmbRxMode, *cmbIcMode;
    QLabel *lblTxFilename, *lblRxFilename, *lblIcFilename;
    QLineEdit *txtTxFilename, *txtRxFilename, *txtIcFilename;
    QToolButton *cmdSelTxFilename, *cmdSelRxFilename, *cmdSelIcFilename;
    QLabel *lblCsvSeparator;
    QComboBox *cmbCsvSeparator;
    QPushButton *cmdConfigSave;
};
