/*
 * Turns a key into an icon by one of two routes: "sim" is painted, while other known keys go
 * through a table that pairs a theme name with a style fallback. The program's own icon is
 * rendered from an SVG resource instead. Table icons are cached in static data without a lock, and
 * pixmaps and styles need a running QApplication, so calls belong on the GUI thread.
 */
#include "AppImages.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyle>
#include <QSvgRenderer>

namespace {

// The theme name is tried first; the fallback is what the current style draws when the theme lacks
// it.
struct ImageSource
{
    const char *themeName;
    QStyle::StandardPixmap fallback;
};

// Built on the first call and shared afterwards. Keys may share a picture: "cancel", "cancel_blue"
// and "cancel_blue_low" all lead to the same one.
const QHash<QString, ImageSource> &imageSources()
{
    static const QHash<QString, ImageSource> sources{
        // imgListApp
        {QStringLiteral("send"), {"mail-send", QStyle::SP_ArrowForward}},
        {QStringLiteral("send_stop"), {"process-stop", QStyle::SP_BrowserStop}},
        {QStringLiteral("receive"), {"mail-receive", QStyle::SP_ArrowBack}},
        {QStringLiteral("mail_preview"), {"mail-read", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("disconnected"), {"network-offline", QStyle::SP_DialogNoButton}},
        {QStringLiteral("connected"), {"network-transmit-receive", QStyle::SP_DialogYesButton}},
        {QStringLiteral("connecting"), {"network-wireless-acquiring", QStyle::SP_BrowserReload}},
        // imgListBase
        {QStringLiteral("new"), {"document-new", QStyle::SP_FileIcon}},
        {QStringLiteral("open"), {"document-open", QStyle::SP_DialogOpenButton}},
        {QStringLiteral("copy"), {"edit-copy", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("delete"), {"edit-clear", QStyle::SP_DialogResetButton}},
        {QStringLiteral("zoom"), {"zoom-in", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("options"), {"preferences-system", QStyle::SP_ComputerIcon}},
        {QStringLiteral("cancel"), {"dialog-cancel", QStyle::SP_DialogCancelButton}},
        {QStringLiteral("cancel_blue"), {"dialog-cancel", QStyle::SP_DialogCancelButton}},
        {QStringLiteral("cancel_blue_low"), {"dialog-cancel", QStyle::SP_DialogCancelButton}},
        {QStringLiteral("cancel_red"), {"process-stop", QStyle::SP_BrowserStop}},
        {QStringLiteral("help"), {"help-contents", QStyle::SP_DialogHelpButton}},
        {QStringLiteral("exit"), {"application-exit", QStyle::SP_DialogCloseButton}},
    };
    return sources;
}

// A SIM card with its cut corner and contacts: no theme names one, and no
// standard icon comes close.
QIcon simCardIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The card is laid out on a 16 by 16 grid: at size 32 a unit is 2 pixels, so the left edge
        // at 3.5 falls on pixel 7. The half units let the one-unit outline cover whole pixels at
        // size 16.
        const qreal unit = size / 16.0;
        QPainterPath card;
        card.moveTo(3.5 * unit, 1.5 * unit);
        card.lineTo(9.5 * unit, 1.5 * unit);
        card.lineTo(12.5 * unit, 4.5 * unit);
        card.lineTo(12.5 * unit, 14.5 * unit);
        card.lineTo(3.5 * unit, 14.5 * unit);
        card.closeSubpath();
        // Outline and fill follow the palette at the time of the call; as this icon is not cached,
        // a later call picks up changed colours.
        const QPalette palette = QApplication::palette();
        painter.setPen(QPen(palette.color(QPalette::WindowText), unit));
        painter.setBrush(palette.color(QPalette::Base));
        painter.drawPath(card);
        painter.setPen(QPen(QColor(0x8a, 0x6d, 0x1f), unit * 0.75));
        painter.setBrush(QColor(0xe8, 0xc1, 0x4f));
        painter.drawRoundedRect(QRectF(5 * unit, 7 * unit, 6 * unit, 5 * unit), unit, unit);
        painter.drawLine(QPointF(8 * unit, 7 * unit), QPointF(8 * unit, 12 * unit));
        // Painting ends before the icon takes its copy of the pixmap, rather than at the end of
        // the scope.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon AppImage(const QString &key)
{
    if (key == QLatin1String("sim"))
        return simCardIcon();
    const auto found = imageSources().constFind(key);
    if (found == imageSources().constEnd())
        return QIcon(); // "blank" and unknown keys
    // Made once per key: a style's icon decodes its files when it is made,
    // and the windows ask for the same few images again and again. Never
    // freed: an icon must not outlive the application that drew it, and the
    // images are needed until the end.
    static auto *made = new QHash<QString, QIcon>;
    static const QStyle *madeWith = nullptr;
    QStyle *style = QApplication::style();
    // A different style object empties the cache, because the entries hold fallbacks drawn by the
    // previous one.
    if (style != madeWith) {
        made->clear();
        madeWith = style;
    }
    if (const auto icon = made->constFind(key); icon != made->constEnd())
        return *icon;
    // Without a style this stays empty, and a name the theme lacks then gives an empty icon.
    QIcon fallback;
    if (style)
        fallback = style->standardIcon(found->fallback);
    return *made->insert(key, QIcon::fromTheme(QString::fromLatin1(found->themeName), fallback));
}

QIcon ProgramIcon()
{
    // Registers the compiled-in picture before its path is opened, which a resource in a static
    // library needs. The macro must not be used inside a namespace, so this function stays outside
    // one.
    Q_INIT_RESOURCE(pictures);
    QSvgRenderer renderer(QStringLiteral(":/pictures/vardeck.svg"));
    QIcon icon;
    if (!renderer.isValid())
        return icon;
    // Drawn at each size rather than scaled, so the small ones stay sharp.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
