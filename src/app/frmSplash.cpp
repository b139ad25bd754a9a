/*
 * Builds a frameless, always-on-top window holding a centred column of an icon and five labels.
 * The constructor leaves the labels empty and notes each one's string offset in m_resStrings;
 * Form_Load later fills them from that table, completes the version text and places the window.
 * Until Form_Load has run, the labels are blank and the window is not fitted to them.
 */
#include "frmSplash.h"

#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/MPointer.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

frmSplash::frmSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    // Showing the splash does not take the keyboard focus from the window that is active at that
    // moment.
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);

    auto *icon = new QLabel(frame);
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull())
        icon->setPixmap(appIcon.pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);

    m_lblDescription = new QLabel(frame);
    m_lblTitle = new QLabel(frame);
    m_lblPlatform = new QLabel(frame);
    m_lblVersion = new QLabel(frame);
    m_lblStatus = new QLabel(frame);
    m_lblDescription->setObjectName(QStringLiteral("lblDescription"));
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    m_lblPlatform->setObjectName(QStringLiteral("lblPlatform"));
    m_lblVersion->setObjectName(QStringLiteral("lblVersion"));
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));

    QFont titleFont = m_lblTitle->font();
    // Relative to the default font, so 10 points become 24.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.4);
    titleFont.setBold(true);
    m_lblTitle->setFont(titleFont);
    for (QLabel *label : {m_lblDescription, m_lblTitle, m_lblPlatform, m_lblVersion, m_lblStatus})
        label->setAlignment(Qt::AlignCenter);

    auto *inner = new QVBoxLayout(frame);
    inner->setContentsMargins(36, 24, 36, 24);
    inner->setSpacing(6);
    inner->addWidget(icon);
    inner->addWidget(m_lblDescription);
    inner->addWidget(m_lblTitle);
    inner->addWidget(m_lblPlatform);
    inner->addSpacing(12);
    inner->addWidget(m_lblVersion);
    inner->addWidget(m_lblStatus);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    // The offset of each label from the window's base ID.
    m_resStrings = {
        {m_lblDescription, 1}, {m_lblTitle, 2}, {m_lblPlatform, 3}, {m_lblVersion, 4}, {m_lblStatus, 7}};
}

void frmSplash::Form_Load()
{
    MPointer pointer;
    ApplyResStrings(this, 300, m_resStrings);
    const QString version =
        QString::number(ProgramVersionMajor()) + QLatin1Char('.') + QString::number(ProgramVersionMinor());
    // The label's text is itself the template, so ApplyResStrings must have run first. Major 2 and
    // minor 14 fill in as "2.14".
    m_lblVersion->setText(FillPlaceholders(m_lblVersion->text(), {version}));
    // The size must be final before centring, which uses rect(). A 400 by 300 window on a 1920 by
    // 1040 area at the origin moves to (959 - 199, 519 - 149) = (760, 370).
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
