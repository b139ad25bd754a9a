/*
 * Turns a received message or a call into a desktop notification. Both entry points ask wanted()
 * first and then build their texts with the static helpers. Nothing is queued, so what arrives
 * while the window is active is not raised later.
 */
#include "IncomingNotices.h"

#include "records/Settings.h"

#include "foundation/DesktopNotifier.h"
#include "foundation/KestalResource.h"

#include <QWidget>

namespace {

// A notification shows a line or two; the report and the detail window
// have the whole text.
constexpr int kBodyLength = 120;

} // namespace

IncomingNotices::IncomingNotices(const Settings &settings, DesktopNotifier &notifier, QObject *parent)
    : QObject(parent), m_settings(settings), m_notifier(notifier)
{}

bool IncomingNotices::wanted() const
{
    // The QPointer turns null when the window is destroyed, so it must be tested before
    // isActiveWindow().
    return m_settings.DesktopNotifications && m_window && !m_window->isActiveWindow();
}

void IncomingNotices::messageShown(const SMSStructPtr &record)
{
    if (record && wanted())
        m_notifier.notify(messageTitle(*record), messageBody(*record));
}

void IncomingNotices::callShown(const QString &name, const QString &number)
{
    if (wanted())
        m_notifier.notify(callTitle(name, number), QString());
}

QString IncomingNotices::messageTitle(const SMSStruct &record)
{
    const QString sender = record.Name().isEmpty() ? record.Originator() : record.Name();
    return GetResString(7652, sender);
}

QString IncomingNotices::messageBody(const SMSStruct &record)
{
    const QString text = record.UserDataString(QStringLiteral("\n"));
    QString first;
    // Blank lines at the start are skipped: "\n  \nHello" gives "Hello". A text of blank lines
    // alone leaves an empty body.
    for (const QString &line : text.split(u'\n')) {
        first = line.trimmed();
        if (!first.isEmpty())
            break;
    }
    // A line of 121 characters becomes 117 plus three dots, 120 in all; one of exactly 120 stays
    // whole.
    if (first.size() > kBodyLength)
        first = first.left(kBodyLength - 3) + QStringLiteral("...");
    return first;
}

QString IncomingNotices::callTitle(const QString &name, const QString &number)
{
    return GetResString(7653, name.isEmpty() ? number : name);
}
