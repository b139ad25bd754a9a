#pragma once

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The list-send page of the main window (tab 0, frame "Send multiple SMS"):
// the phonebook or message-list file, the text for recipients without one of
// their own, the flash and delivery-receipt options and the send (and stop)
// button. The handlers come with the list-send workflow; this class holds
// the controls.
class ListSendPage : public QGroupBox
{
    Q_OBJECT
public:
    explicit ListSendPage(QWidget *parent = nullptr);

    QLabel *lblFilename;
    QComboBox *cmbDestList;
    QToolButton *cmdSelListFilename;
    QLabel *Label5;
    QPlainTextEdit *txtBody;
    QLabel *lblBodyLen;
    QCheckBox *chkFlashSMS;
    QCheckBox *chkStatusReport;
    QPushButton *cmdSendList;
    QLabel *imgTip;
    QLabel *lblTip;
};
