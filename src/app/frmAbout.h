#pragma once

#include <QDialog>

class Dialogs;
class Log;
class QLabel;
class QPushButton;

// The about window: program name, version, description, the maker's
// contacts and rights notice; the logo opens the maker's web site.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    // Where a logo that cannot be opened is reported; without it, nowhere.
    void attach(Dialogs *dialogs, Log *log);
    void Form_Load();
    void picLogo_Click();

    QLabel *picIcon;
    QLabel *lblTitle;
    QLabel *lblVersion;
    QLabel *lblDescription;
    QLabel *picLogo;
    QLabel *lblContacts;
    QLabel *lblCopyright;
    QPushButton *cmdOK;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Dialogs *m_dialogs = nullptr;
    Log *m_log = nullptr;
};
