/*
 * Builds the page that sends a text to a list of recipients: a row for choosing the list file,
 * above a body area arranged by LayOutSendPageBody. One button serves for both sending and
 * stopping, and SetStopMode switches its look and the matching flag. The code here connects no
 * signals and the constructor sets no captions.
 */
#include "ListSendPage.h"

#include "SendPageLayout.h"

#include "windows/AppImages.h"
#include "windows/ResStrings.h"

#include "foundation/KestalResource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The button's entry in the main window's table: base 1000, tab index 65.
constexpr int WindowBase = 1000;
constexpr int SendListOffset = 65;

} // namespace

ListSendPage::ListSendPage(QWidget *parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("frameTabSheet0"));
    lblFilename = new QLabel(this);
    cmbDestList = new QComboBox(this);
    cmbDestList->setEditable(true);
    // Text typed by the user does not become an entry by itself; RememberListFile adds entries
    // explicitly, which this policy does not prevent.
    cmbDestList->setInsertPolicy(QComboBox::NoInsert);
    cmdSelListFilename = new QToolButton(this);
    cmdSelListFilename->setIcon(AppImage(QStringLiteral("open")));
    Label5 = new QLabel(this);
    txtBody = new QPlainTextEdit(this);
    lblBodyLen = new QLabel(this);
    chkFlashSMS = new QCheckBox(this);
    chkStatusReport = new QCheckBox(this);
    cmdSendList = new QPushButton(this);
    cmdSendList->setIcon(AppImage(QStringLiteral("send")));
    imgTip = new QLabel(this);
    lblTip = new QLabel(this);

    cmbDestList->setObjectName(QStringLiteral("cmbDestList"));
    cmdSelListFilename->setObjectName(QStringLiteral("cmdSelListFilename"));
    // The object name ends in 0, unlike the member, so a lookup by name has to use "txtBody0".
    txtBody->setObjectName(QStringLiteral("txtBody0"));
    cmdSendList->setObjectName(QStringLiteral("cmdSendList"));

    // A label cannot take the focus for its mnemonic, so the buddy passes it to the combo box.
    lblFilename->setBuddy(cmbDestList);
    // Created without a parent: addLayout below hands the row over to the page layout, which
    // belongs to this widget.
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(lblFilename);
    fileRow->addWidget(cmbDestList, 1);
    fileRow->addWidget(cmdSelListFilename);

    auto *page = new QVBoxLayout(this);
    page->addLayout(fileRow);
    LayOutSendPageBody(page, Label5, txtBody, lblBodyLen, chkFlashSMS, chkStatusReport, cmdSendList, imgTip,
                       lblTip);
}

void ListSendPage::SetStopMode(bool stop)
{
    m_stopMode = stop;
    if (stop) {
        cmdSendList->setText(GetResString(7272));
        cmdSendList->setToolTip(GetResString(7273));
        cmdSendList->setIcon(AppImage(QStringLiteral("cancel_red")));
    } else {
        // The normal caption is fetched from the string table again, so it need not be saved when
        // stop mode begins.
        ApplyResStringToControl(cmdSendList, WindowBase, SendListOffset);
        cmdSendList->setIcon(AppImage(QStringLiteral("send")));
    }
    // repaint() draws at once, while update() would wait for the event loop; the new state shows
    // even if the caller goes straight on working.
    cmdSendList->repaint();
}

void ListSendPage::RememberListFile(const QString &file)
{
    // Case counts, so "a.txt" and "A.txt" are two entries. A file already listed keeps its place,
    // and the current selection is left alone.
    if (cmbDestList->findText(file, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return;
    // The newest file goes on top. Inserting there shifts an existing selection down with its
    // entry, so the new one must be selected explicitly.
    cmbDestList->insertItem(0, file);
    cmbDestList->setCurrentIndex(0);
}
