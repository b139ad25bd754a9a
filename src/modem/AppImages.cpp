/*
 * Turns a short text key into a QIcon, asking the desktop's icon theme first and falling back to a
 * standard icon of the current Qt style. One table, built on first use, holds both sources for
 * each key, and AppImage looks the key up there on every call. A key outside the table gives a
 * null icon, not an error.
 */
#include "AppImages.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

namespace {

struct ImageSource
{
    // Points at a string literal, so the bare pointer stays valid as long as the table does.
    const char *themeName;
    QStyle::StandardPixmap fallback;
};

const QHash<QString, ImageSource> &imageSources()
{
    // Being static, it is the same hash on every call, which lets AppImage compare iterators taken
    // from two calls.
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

} // namespace

QIcon AppImage(const QString &key)
{
    const auto found = imageSources().constFind(key);
    if (found == imageSources().constEnd())
        return QIcon(); // "blank" and unknown keys
    // The style is asked at each call, not when the table is built, so icons fetched after a style
    // change follow the new style.
    QIcon fallback;
    if (QApplication::style())
        fallback = QApplication::style()->standardIcon(found->fallback);
    // For "connected" this looks for "network-transmit-receive" in the theme and returns the
    // style's SP_DialogYesButton icon if the theme lacks it.
    return QIcon::fromTheme(QString::fromLatin1(found->themeName), fallback);
}
