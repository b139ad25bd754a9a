#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class Dialogs;
class Log;
class QUrl;
class QComboBox;
class QWidget;
class SettingsStore;

// User-interface operations shared by the windows: field checks, focus, combo
// selection by stored number, and window placement. Every check reports a
// problem itself: focus to the offending control, one message box (through
// dialogs) and false. The checks never raise.

// Modes of CheckPhoneField.
enum PhoneCheckMode : qint32 {
    PhoneAnyForm = 0,          // any other value too: accepted unchanged in phone-number form
    PhoneInternational = 1,    // must start with "00" or "+"
    PhoneRewrite00 = 2,        // "00..." is rewritten to "+..."
    PhoneRewrite00AndIt39 = 3, // as 2, and "39..." gets "+" in front
};

// Shows a check's message box and gives the answer code: prompt, buttons with
// the icon style (Dialogs numbers), title.
using CheckMessageBox = std::function<int(const QString &prompt, int buttons, const QString &title)>;

// control: a QLineEdit or an editable QComboBox. With allowName, a text like
// "Shop, 00391234" is a name and a number. A rewritten number is written back
// as name + ", " + number (or the number alone) and checked again in mode 1.
bool CheckPhoneField(Dialogs &dialogs, QWidget *control, bool required, qint32 mode, bool allowName);
// The same, the box shown by showBox: a window whose boxes must answer by
// themselves when nobody is there (unattended mode) passes its own.
bool CheckPhoneField(const CheckMessageBox &showBox, QWidget *control, bool required, qint32 mode,
                     bool allowName);
// control: a QLineEdit or an editable QComboBox naming a file that must exist.
bool CheckFileField(Dialogs &dialogs, QWidget *control, bool required);

// Whether the windows of a platform (QGuiApplication::platformName()) are
// seen by nobody: offscreen and minimal draw to no screen, so a dialog shown
// there would wait for an answer that never comes.
bool IsScreenlessPlatform(const QString &platformName);

// Nothing for no control, a hidden or a disabled one; text boxes get
// SelectAllText, radio buttons are left alone (focus would check them), any
// other control gets the focus.
void FocusControl(QWidget *control);
// QLineEdit, QTextEdit, QPlainTextEdit or an editable QComboBox: select the
// whole text, then focus.
void SelectAllText(QWidget *textBox);
// Selects the first item whose number (item data, Qt::UserRole) equals value;
// no match leaves the selection as it was.
void SelectComboItemByData(QComboBox *comboBox, qint32 value);

// Placement keys: the window's objectName without its first three characters
// ("frmMain" -> "Main") + ".Left", ".Top", ".Width", ".Height", in section
// "Settings" of the program's application, in twips (1440 per inch, converted
// with the window's screen's logical resolution). Left and top are the frame's
// position, width and height the client area's, so a round trip is exact.
// A stored placement that would leave the window off every screen is moved
// back onto the nearest screen; stored text that is not a number, or a file
// that cannot be read, counts as not stored.
void RestoreWindowPlacement(SettingsStore &store, QWidget *window, qint16 defaultWidth, qint16 defaultHeight,
                            qint16 defaultLeft, qint16 defaultTop);
// Only for a window in its normal state (neither minimised, maximised nor
// full screen). Raises the store's failure.
void SaveWindowPlacement(SettingsStore &store, QWidget *window);

// What the desktop is asked to open for target: web addresses and mail or
// chat links keep their scheme; anything else is a local path, relative to
// folder when it is relative and folder is given.
QUrl DesktopUrl(const QString &target, const QString &folder = QString());
// Opens target on the desktop (ShellOpen). When nothing opens it, the log
// gets a warning for context and the user one box with the reason (missing,
// or no program here opens it) and the full path or address, to open it by
// hand. context names what was asked for: the log line's source and the
// box's title (the program's name when empty). dialogs and log may be null
// (nobody to tell). True when it opened.
bool OpenOnDesktop(const QString &target, Dialogs *dialogs, Log *log, const QString &context,
                   const QString &folder = QString());
