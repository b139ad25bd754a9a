/*
 * Checks form fields, moves the focus, keeps window placement in the settings and opens targets on
 * the desktop. The field checks read a control's text and stop at the first failure, which goes
 * through one helper that sets the focus, shows the box and returns false. Placement is converted
 * from pixels to twips when saved and back when restored, with defaults for unreadable values and
 * a correction for windows that ended up off screen. Opening on the desktop turns a failure into a
 * log line and a box.
 */
#include "KestalGUI.h"

#include "foundation/Dialogs.h"
#include "foundation/KestalError.h"
#include "foundation/KestalResource.h"
#include "foundation/KestalUtil.h"
#include "foundation/Log.h"
#include "foundation/PhoneNumberCheck.h"
#include "foundation/SettingsStore.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextEdit>
#include <QUrl>
#include <QWidget>

#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr double TwipsPerInch = 1440.0;
const QString Section = QStringLiteral("Settings");
// The part of a restored window that must lie on a screen for it to count as
// reachable: enough of its top to grab it with the mouse.
constexpr int MinVisiblePixels = 48;

// A control of another type reads as empty, which a required check reports and an optional one
// lets pass.
QString controlText(const QWidget *control)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (auto *combo = qobject_cast<const QComboBox *>(control))
        return combo->currentText();
    return QString();
}

void setControlText(QWidget *control, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(text);
    else if (auto *combo = qobject_cast<QComboBox *>(control))
        combo->setEditText(text);
}

// Reads as a number the way the classic IsNumeric does for the texts a phone
// field holds: optional blanks and sign, digits with an optional decimal point
// and exponent, or "&H" hex / "&O" octal.
bool readsAsNumber(const QString &text)
{
    // Digits may come before the point or only after it: "12.", ".5" and "1.5E3" match, while a
    // lone "." or "E3" does not.
    static const QRegularExpression decimal(
        QStringLiteral("^\\s*[+-]?\\s*(\\d+\\.?\\d*|\\.\\d+)([eEdD][+-]?\\d+)?\\s*$"));
    static const QRegularExpression hexOrOctal(QStringLiteral("^\\s*&([hH][0-9A-Fa-f]+|[oO][0-7]+)\\s*$"));
    return decimal.match(text).hasMatch() || hexOrOctal.match(text).hasMatch();
}

// "*,*#*": a comma followed somewhere later by a digit.
bool hasNameAndNumber(const QString &text)
{
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    // Comparing with '0' to '9' instead of using isDigit() keeps the digits of other scripts from
    // counting.
    for (int i = comma + 1; i < text.size(); ++i) {
        if (text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'))
            return true;
    }
    return false;
}

// The returned function holds a reference to dialogs and must not outlive it. The checks below use
// it only while they run.
CheckMessageBox boxOf(Dialogs &dialogs)
{
    return [&dialogs](const QString &prompt, int buttons, const QString &title) {
        return dialogs.messageBox(prompt, buttons, title);
    };
}

// The result is false whatever the box answers, so a check can end with this call in its return
// statement. The focus moves before the box is shown.
bool failCheck(const CheckMessageBox &showBox, QWidget *control, qint32 libMessageId)
{
    FocusControl(control);
    showBox(GetLibResString(libMessageId), Dialogs::OkOnly | Dialogs::Exclamation, ProgramName());
    return false;
}

// What follows the first three characters must differ between windows: "frmLog" and "dlgLog" would
// both use "Log.Left" and overwrite each other's placement.
QString placementKey(const QWidget *window, const char *field)
{
    return window->objectName().mid(3) + QLatin1Char('.') + QLatin1String(field);
}

// No file, a missing key and text such as "12a" or a number too large for an int all end as
// nullopt, so the caller needs only one value_or() for its default.
std::optional<int> readNumber(const SettingsFile *file, const QString &key)
{
    if (!file)
        return std::nullopt;
    const QString text = file->ReadSetting(Section, key, QString()).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// This can still be null when the platform has no screen, so both callers carry a fallback of 96
// dpi.
QScreen *screenOf(const QWidget *window)
{
    QScreen *screen = window->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

// At 96 dpi a pixel is 15 twips, so 4800 twips give 320 pixels. std::lround rounds to the nearest
// pixel, also for the negative positions of a screen left of or above the primary one.
int toPixels(int twips, double dpi)
{
    return static_cast<int>(std::lround(twips * dpi / TwipsPerInch));
}

// Rounding to whole twips costs at most half a twip, far less than half a pixel at usual
// resolutions, so toPixels() finds the same pixel again. At 110 dpi, 100 pixels become 1309 twips,
// which convert to 99.99 and round to 100.
int toTwips(int pixels, double dpi)
{
    return static_cast<int>(std::lround(pixels * TwipsPerInch / dpi));
}

// Only a strip along the top edge is tested, and it must show enough on one single screen; parts
// on two screens are not added up. A frame smaller than the minimum needs to show just its own
// size. On a screen 1920 pixels wide starting at 0, a frame 800 wide at left 1900 shows 20 pixels
// and fails, while at left 1860 it shows 60 and passes.
bool isReachable(const QRect &frame)
{
    const int needWidth = qMin(frame.width(), MinVisiblePixels);
    const int needHeight = qMin(frame.height(), MinVisiblePixels);
    const QRect top(frame.topLeft(), QSize(frame.width(), qMax(needHeight, 1)));
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(top);
        if (shown.width() >= needWidth && shown.height() >= needHeight)
            return true;
    }
    return false;
}

// Measures the squared distance from the point to each screen's usable area. An axis on which the
// point lies within the area adds nothing, so a point inside a screen has distance 0. On a tie the
// screen listed first wins.
QScreen *nearestScreen(const QPoint &point)
{
    QScreen *best = QGuiApplication::primaryScreen();
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        // The 64-bit type matters for the squares below: a stored position far outside the screens
        // would overflow an int.
        const qint64 dx = point.x() < area.left()    ? area.left() - point.x()
                          : point.x() > area.right() ? point.x() - area.right()
                                                     : 0;
        const qint64 dy = point.y() < area.top()      ? area.top() - point.y()
                          : point.y() > area.bottom() ? point.y() - area.bottom()
                                                      : 0;
        const qint64 distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = screen;
        }
    }
    return best;
}

QRect bringOnScreen(QRect frame)
{
    QScreen *screen = nearestScreen(frame.center());
    if (!screen)
        return frame;
    const QRect area = screen->availableGeometry();
    // The size must shrink before the moves: with a frame larger than the area, the upper limits
    // given to qBound would fall below the lower ones.
    frame.setSize(frame.size().boundedTo(area.size()));
    // QRect::right() is left + width - 1, hence the + 1. In an area from 0 to 1919, a frame 800
    // wide can start at 1120 at the latest.
    frame.moveLeft(qBound(area.left(), frame.left(), area.right() - frame.width() + 1));
    frame.moveTop(qBound(area.top(), frame.top(), area.bottom() - frame.height() + 1));
    return frame;
}

} // namespace

bool CheckPhoneField(Dialogs &dialogs, QWidget *control, bool required, qint32 mode, bool allowName)
{
    return CheckPhoneField(boxOf(dialogs), control, required, mode, allowName);
}

// The tests go from general to strict: empty, numeric, phone-number form, international prefix.
// The first failure ends the check, so the user sees one box, and the control's text is changed
// only after all of them have passed.
bool CheckPhoneField(const CheckMessageBox &showBox, QWidget *control, bool required, qint32 mode,
                     bool allowName)
{
    const QString text = controlText(control).trimmed();
    QString name;
    QString number = text;
    if (allowName && hasNameAndNumber(text)) {
        // value() gives an empty string for a piece that is not there, so a missing number is
        // handled by the empty test below.
        const QStringList pieces = SplitToCollection(text, QStringLiteral(","), false, true, 2);
        name = pieces.value(0).trimmed();
        number = pieces.value(1).trimmed();
    }

    if (number.isEmpty())
        return required ? failCheck(showBox, control, 102) : true;
    if (!readsAsNumber(number))
        return failCheck(showBox, control, 103);
    if (!IsPhoneNumber(number))
        return failCheck(showBox, control, 104);
    if (mode == PhoneInternational && !IsInternationalNumber(number))
        return failCheck(showBox, control, 105);

    // In mode PhoneRewrite00AndIt39 both "00391234" and "391234" become "+391234", the first by
    // replacing "00", the second by putting "+" in front. In mode PhoneRewrite00 the second stays
    // as it is.
    QString rewritten;
    if ((mode == PhoneRewrite00 || mode == PhoneRewrite00AndIt39) && number.startsWith(QLatin1String("00")))
        rewritten = QLatin1Char('+') + number.mid(2);
    else if (mode == PhoneRewrite00AndIt39 && number.startsWith(QLatin1String("39")))
        rewritten = QLatin1Char('+') + number;
    // A number with neither prefix is accepted as typed, and the control keeps its text with any
    // blanks around it.
    if (rewritten.isEmpty())
        return true;

    // The splitter dropped the quotes around a name holding a comma; without
    // them again the check below would take part of the name as the number.
    if (name.contains(QLatin1Char(',')))
        name = QLatin1Char('"') + name + QLatin1Char('"');
    setControlText(control, name.isEmpty() ? rewritten : name + QStringLiteral(", ") + rewritten);
    // Reads the control again, so the text now standing in it is what gets checked.
    // PhoneInternational rewrites nothing, so the recursion ends after this one call.
    return CheckPhoneField(showBox, control, required, PhoneInternational, allowName);
}

bool CheckFileField(Dialogs &dialogs, QWidget *control, bool required)
{
    const QString text = controlText(control).trimmed();
    // An optional field may be empty, but text that is present must name an existing file in
    // either case.
    if ((text.isEmpty() && required) || (!text.isEmpty() && !FileExists(text)))
        return failCheck(boxOf(dialogs), control, 111);
    return true;
}

void FocusControl(QWidget *control)
{
    // isVisible() is also false while the window around the control has not been shown yet, so a
    // call before show() has no effect.
    if (!control || !control->isVisible() || !control->isEnabled())
        return;
    // Combo boxes are not in this list: they get plain focus below, without SelectAllText.
    if (qobject_cast<QLineEdit *>(control) || qobject_cast<QTextEdit *>(control) ||
        qobject_cast<QPlainTextEdit *>(control)) {
        SelectAllText(control);
        return;
    }
    if (qobject_cast<QRadioButton *>(control))
        return;
    control->setFocus(Qt::OtherFocusReason);
}

void SelectAllText(QWidget *textBox)
{
    if (!textBox)
        return;
    // QTextEdit and QPlainTextEdit share no base class with selectAll(), so each type needs its
    // own cast.
    if (auto *edit = qobject_cast<QLineEdit *>(textBox))
        edit->selectAll();
    else if (auto *text = qobject_cast<QTextEdit *>(textBox))
        text->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(textBox))
        plain->selectAll();
    else if (auto *combo = qobject_cast<QComboBox *>(textBox); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    textBox->setFocus(Qt::OtherFocusReason);
}

void SelectComboItemByData(QComboBox *comboBox, qint32 value)
{
    if (!comboBox)
        return;
    for (int i = 0; i < comboBox->count(); ++i) {
        bool ok = false;
        const int number = comboBox->itemData(i, Qt::UserRole).toInt(&ok);
        // An item without data converts to 0 with ok false. Without the test of ok, looking for
        // value 0 would select such an item.
        if (ok && number == value) {
            comboBox->setCurrentIndex(i);
            return;
        }
    }
}

void RestoreWindowPlacement(SettingsStore &store, QWidget *window, qint16 defaultWidth, qint16 defaultHeight,
                            qint16 defaultLeft, qint16 defaultTop)
{
    if (!window)
        return;
    const QScreen *screen = screenOf(window);
    const double dpiX = screen ? screen->logicalDotsPerInchX() : 96.0;
    const double dpiY = screen ? screen->logicalDotsPerInchY() : 96.0;
    // One read of the file for the four keys; a file that cannot be read gives the defaults (the settings
    // report that once, at start).
    std::optional<SettingsFile> file;
    try {
        file.emplace(store.Open(ProgramName()));
    } catch (const KestalError &) {
    }
    const SettingsFile *stored = file ? &*file : nullptr;
    // Each value falls back on its own, so one damaged key costs only that key's value and not the
    // whole placement.
    const int left = readNumber(stored, placementKey(window, "Left")).value_or(defaultLeft);
    const int top = readNumber(stored, placementKey(window, "Top")).value_or(defaultTop);
    const int width = readNumber(stored, placementKey(window, "Width")).value_or(defaultWidth);
    const int height = readNumber(stored, placementKey(window, "Height")).value_or(defaultHeight);

    // A stored width or height of zero or less is raised to one pixel, so the screen tests below
    // get a rectangle with an area.
    QRect frame(toPixels(left, dpiX), toPixels(top, dpiY), qMax(1, toPixels(width, dpiX)),
                qMax(1, toPixels(height, dpiY)));
    if (!isReachable(frame))
        frame = bringOnScreen(frame);
    // move() places the frame and resize() sets the client area, the counterparts of x(), y(),
    // width() and height() in SaveWindowPlacement. Mixing in frame sizes would make the window
    // grow with every save and restore.
    window->move(frame.topLeft());
    window->resize(frame.size());
}

void SaveWindowPlacement(SettingsStore &store, QWidget *window)
{
    // In these states the geometry is not the one the window returns to, and saving it would
    // overwrite the last normal placement.
    if (!window ||
        (window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QScreen *screen = screenOf(window);
    const double dpiX = screen ? screen->logicalDotsPerInchX() : 96.0;
    const double dpiY = screen ? screen->logicalDotsPerInchY() : 96.0;
    SettingsFile file = store.Open(ProgramName());
    file.WriteSetting(Section, placementKey(window, "Left"), QString::number(toTwips(window->x(), dpiX)));
    file.WriteSetting(Section, placementKey(window, "Top"), QString::number(toTwips(window->y(), dpiY)));
    file.WriteSetting(Section, placementKey(window, "Width"),
                      QString::number(toTwips(window->width(), dpiX)));
    file.WriteSetting(Section, placementKey(window, "Height"),
                      QString::number(toTwips(window->height(), dpiY)));
    file.Save();
}

bool IsScreenlessPlatform(const QString &platformName)
{
    return platformName == QLatin1String("offscreen") || platformName == QLatin1String("minimal");
}

QUrl DesktopUrl(const QString &target, const QString &folder)
{
    const QUrl url(target);
    if (url.isValid() && url.scheme().size() > 1) // "C:" style drive letters are not schemes
        return url;
    QString path = target;
    // Target "a.txt" with folder "/data" becomes "/data/a.txt". Without a folder,
    // absoluteFilePath() resolves it against the program's current directory.
    if (QFileInfo(path).isRelative() && !folder.isEmpty())
        path = QDir(folder).filePath(path);
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

// Success is ShellOpen returning without a KestalError. The log and the box are served
// independently, so either may be null, and the result is false even when nobody was told.
bool OpenOnDesktop(const QString &target, Dialogs *dialogs, Log *log, const QString &context,
                   const QString &folder)
{
    try {
        ShellOpen(target, folder);
        return true;
    } catch (const KestalError &error) {
        if (log) {
            try {
                log->PrintWarning(error.description(), context);
            } catch (const KestalError &) {
                // A log that cannot be written must not hide the box below.
            }
        }
        if (dialogs) {
            // Resolved with the same arguments that ShellOpen got, so a relative target appears in
            // the box with its full path. A web address is shown as it was given, and only local
            // paths are tested for existence.
            const QUrl url = DesktopUrl(target, folder);
            const bool local = url.isLocalFile();
            const QString where = local ? url.toLocalFile() : target;
            const bool missing = local && !QFileInfo::exists(where);
            dialogs->messageBox(GetResString(missing ? 7810 : 7811, where), Dialogs::Exclamation,
                                context.isEmpty() ? ProgramName() : context);
        }
        return false;
    }
}
