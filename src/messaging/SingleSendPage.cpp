#include "SingleSendPage.h"

#include "SendPageLayout.h"

#include "modem/AppImages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

SingleSendPage::SingleSendPage(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("frameTabSheet1"));
    Label1 = new QLabel(this);
    cmbDest = new QComboBox(this);
    cmbDest->setEditable(true);
    cmbDest->setInsertPolicy(QComboBox::NoInsert);
    cmdSelPhonebookFilename = new QToolButton(this);
    cmdSelPhonebookFilename->setIcon(AppImage(QStringLiteral("open")));
    chkLoadPhonebookFromSim = new QCheckBox(this);
    Label2 = new QLabel(this);
    txtBody = new QPlainTextEdit(this);
    lblBodyLen = new QLabel(this);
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
