#pragma once

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The list-send page of the main window (tab 0, frame "Send multiple SMS"):
// the phonebook or message-list file with the files used before, the text for
// recipients without one of their own, the flash and delivery-receipt options
// and the send button, which turns into the stop button while a batch runs.
// The workflow behind it is ListSender; this class holds the controls and
// their two appearances.
class ListSendPage : public QGroupBox
{
    Q_OBJECT
public:
    explicit ListSendPage(QWidget *parent = nullptr);

    // true: cmdSendList becomes the stop button (7272/7273, "cancel_red");
    // false: its caption and tooltip from entry 1065 again, "send".
    void SetStopMode(bool stop);
    bool isInStopMode() const { return m_stopMode; }
    // Puts file at the top of cmbDestList and selects it, unless an item
    // equal to it (exactly) is there already.
    void RememberListFile(const QString &file);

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

private:
    bool m_stopMode = false;
};
