/*
 * Builds the dialog in two steps: the constructor makes and lays out empty controls, then
 * Form_Load fills them from the string resources and hides contact details that lead nowhere.
 * Form_Load has to run before the dialog is shown, and attach before a click on the logo for a
 * failure to be reported. The logo's tooltip holds the site address, which both Form_Load and
 * picLogo_Click read.
 */
#include "frmAbout.h"

#include "windows/KestalGUI.h"
#include "windows/ResStrings.h"

#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QFrame *line(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

} // namespace

frmAbout::frmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    picIcon = new QLabel(this);
    lblTitle = new QLabel(this);
    lblVersion = new QLabel(this);
    lblDescription = new QLabel(this);
    picLogo = new QLabel(this);
    lblContacts = new QLabel(this);
    lblCopyright = new QLabel(this);
    cmdOK = new QPushButton(this);
    cmdOK->setDefault(true);

    const QIcon icon = QApplication::windowIcon().isNull()
                           ? style()->standardIcon(QStyle::SP_MessageBoxInformation)
                           : QApplication::windowIcon();
    picIcon->setPixmap(icon.pixmap(48));
    QFont titleFont = lblTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    lblDescription->setWordWrap(true);
    lblCopyright->setWordWrap(true);
    picLogo->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so its mouse events are watched in eventFilter.
    picLogo->installEventFilter(this);

    auto *head = new QHBoxLayout;
    head->addWidget(picIcon, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->addWidget(lblTitle);
    titles->addWidget(lblVersion);
    titles->addWidget(lblDescription);
    head->addLayout(titles, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(line(this));
    layout->addWidget(picLogo);
    layout->addWidget(lblContacts);
    layout->addWidget(line(this));
    layout->addWidget(lblCopyright);
    layout->addLayout(buttons);
    // The dialog follows its content's size hint: the texts that Form_Load sets later resize it,
    // and the user cannot.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
}

void frmAbout::Form_Load()
{
    const ResStringTable table{{lblTitle, 1},    {lblVersion, 2},   {lblDescription, 3}, {picLogo, 4},
                               {lblContacts, 5}, {lblCopyright, 6}, {cmdOK, 7}};
    ApplyResStrings(this, 400, table);
    // The loaded text is itself the pattern for the version, so this has to follow
    // ApplyResStrings.
    lblVersion->setText(FillPlaceholders(lblVersion->text(), {ProgramVersion()}));
    // The logo stands for the maker's site: show its address as a link text.
    picLogo->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(picLogo->toolTip().toHtmlEscaped()));
    // The tables may carry placeholder addresses: shown, they would lead nowhere.
    const QString site = picLogo->toolTip();
    // With no address or a placeholder one the logo is hidden, which also leaves nothing to click.
    picLogo->setVisible(!site.isEmpty() && !IsPlaceholderAddress(site));
    QStringList contacts = lblContacts->text().split(u'\n');
    contacts.removeIf([](const QString &line) { return IsPlaceholderAddress(line); });
    lblContacts->setText(contacts.join(u'\n'));
}

void frmAbout::attach(Dialogs *dialogs, Log *log)
{
    m_dialogs = dialogs;
    m_log = log;
}

void frmAbout::picLogo_Click()
{
    // The target is the tooltip, as the link in the label's text is a bare "#".
    OpenOnDesktop(picLogo->toolTip(), m_dialogs, m_log, windowTitle(), ProgramFolder());
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // Release of the left button counts as the click; the event still goes on to the label
    // afterwards.
    if (watched == picLogo && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        picLogo_Click();
    return QDialog::eventFilter(watched, event);
}
