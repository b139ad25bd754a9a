#include "ListSendPage.h"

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

ListSendPage::ListSendPage(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("frameTabSheet0"));
    lblFilename = new QLabel(this);
    cmbDestList = new QComboBox(this);
    cmbDestList->setEditable(true);
    cmbDestList->setInsertPolicy(QComboBox::NoInsert);
    cmdSelListFilename = new QToolButton(this);
    cmdSelListFilename->setIcon(AppImage(QStringLiteral("open")));
    Label5 = new QLabel(this);
    txtBody = new QPlainTextEdit(this);
    lblBodyLen = new QLabel(this);
    chkFlashSMS = new QCheckBox(this);
    chkStatusReport = new QCheckBox(this);
    cmdSendList = new QPushButton(this);
    imgTip = new QLabel(this);
    lblTip = new QLabel(this);

    cmbDestList->setObjectName(QStringLiteral("cmbDestList"));
    txtBody->setObjectName(QStringLiteral("txtBody0"));
    cmdSendList->setObjectName(QStringLiteral("cmdSendList"));

    lblFilename->setBuddy(cmbDestList);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(lblFilename);
    fileRow->addWidget(cmbDestList, 1);
    fileRow->addWidget(cmdSelListFilename);

    auto *page = new QVBoxLayout(this);
    page->addLayout(fileRow);
    LayOutSendPageBody(page, Label5, txtBody, lblBodyLen, chkFlashSMS, chkStatusReport, cmdSendList, imgTip,
                       lblTip);
}
