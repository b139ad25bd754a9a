#pragma once

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The single-send page of the main window (tab 1, frame "Send SMS"): the
// recipient box with its phonebook buttons, the text with its counter, the
// flash and delivery-receipt options and the send button. The handlers that
// send come with the send workflow; this class holds the controls.
class SingleSendPage : public QGroupBox
{
    Q_OBJECT
public:
    explicit SingleSendPage(QWidget *parent = nullptr);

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
};
