/*
 * Puts string table entries on Qt objects. An entry is found by base plus offset, its line breaks
 * are converted, and the control's type, tried by one cast after another, decides whether it is
 * used whole or in pieces. The table overload looks up the offset of one control, while
 * ApplyResStrings walks the whole table; both end in the offset overload, so its handling of null
 * controls and empty entries holds for them too.
 */
#include "ResStrings.h"

#include "foundation/KestalResource.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>

#include <functional>

namespace {

// The table breaks lines with CR LF; Qt widgets break at LF alone.
QString forDisplay(const QString &text)
{
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return result;
}

// A list item "number.text": only the first "." splits. Without a "." the
// whole piece is the text and the number is 0, as the classic Val("") gives.
void addListItem(const QString &piece, const std::function<void(const QString &, int)> &add)
{
    // "3.Every 1.5 h" gives the text "Every 1.5 h" and the number 3. Only the number is trimmed:
    // "2. Name" keeps the space before "Name". A number that does not parse becomes 0.
    const qsizetype dot = piece.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        add(piece, 0);
        return;
    }
    add(piece.mid(dot + 1), piece.left(dot).trimmed().toInt());
}

// Needs at least one piece, which splitting a non-empty entry gives. With a single piece, a
// tooltip set earlier stays.
template <typename Widget> void setCaptionAndTip(Widget *widget, const QStringList &pieces, auto setCaption)
{
    (widget->*setCaption)(pieces.at(0));
    if (pieces.size() > 1)
        widget->setToolTip(pieces.at(1));
}

} // namespace

void ApplyResStringToControl(QObject *control, int baseId, int offset)
{
    if (!control)
        return;
    // For a menu item, offset 0 would fetch entry baseId itself, which ApplyResStrings uses as the
    // window title.
    const bool isMenuItem = qobject_cast<QAction *>(control) || qobject_cast<QMenu *>(control);
    if (isMenuItem && offset == 0)
        return; // separators and unnumbered items
    const QString entry = forDisplay(FindResString(baseId + offset).value_or(QString()));
    if (entry.isEmpty())
        return;

    // Menu items are handled before the split, so a "|" in their text is kept.
    if (auto *action = qobject_cast<QAction *>(control)) {
        action->setText(entry);
        return;
    }
    if (auto *menu = qobject_cast<QMenu *>(control)) {
        menu->setTitle(entry);
        return;
    }

    const QStringList pieces = entry.split(QLatin1Char('|'));
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        setCaptionAndTip(edit, pieces, &QLineEdit::setText);
    } else if (auto *edit = qobject_cast<QTextEdit *>(control)) {
        setCaptionAndTip(edit, pieces, &QTextEdit::setPlainText);
    } else if (auto *edit = qobject_cast<QPlainTextEdit *>(control)) {
        setCaptionAndTip(edit, pieces, &QPlainTextEdit::setPlainText);
    } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
        // Clearing first lets a second call replace the items instead of doubling them; the user's
        // current choice is lost.
        combo->clear();
        for (const QString &piece : pieces)
            addListItem(piece, [combo](const QString &text, int number) { combo->addItem(text, number); });
    } else if (auto *list = qobject_cast<QListWidget *>(control)) {
        list->clear();
        for (const QString &piece : pieces) {
            addListItem(piece, [list](const QString &text, int number) {
                auto *item = new QListWidgetItem(text, list);
                item->setData(Qt::UserRole, number);
            });
        }
    } else if (auto *tabs = qobject_cast<QTabWidget *>(control)) {
        for (int i = 0; i < tabs->count() && i < pieces.size(); ++i)
            tabs->setTabText(i, pieces.at(i));
    } else if (auto *toolBar = qobject_cast<QToolBar *>(control)) {
        int piece = 0;
        for (QAction *action : toolBar->actions()) {
            if (action->isSeparator())
                continue;
            if (piece >= pieces.size())
                break;
            // The piece index moves on only here, so a separator uses up no piece.
            action->setToolTip(pieces.at(piece++));
        }
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        setCaptionAndTip(label, pieces, &QLabel::setText);
    } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        setCaptionAndTip(button, pieces, &QAbstractButton::setText);
    } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
        setCaptionAndTip(group, pieces, &QGroupBox::setTitle);
    }
}

void ApplyResStringToControl(QObject *control, int baseId, const ResStringTable &table)
{
    // The first match wins if a control is listed twice, whereas ApplyResStrings applies both
    // entries and the later one prevails.
    for (const ResStringEntry &entry : table) {
        if (entry.control == control) {
            ApplyResStringToControl(control, baseId, entry.offset);
            return;
        }
    }
}

void ApplyResStrings(QWidget *window, int baseId, const ResStringTable &table)
{
    if (window) {
        const QString title = forDisplay(FindResString(baseId).value_or(QString()));
        if (!title.isEmpty())
            window->setWindowTitle(title);
    }
    for (const ResStringEntry &entry : table)
        ApplyResStringToControl(entry.control, baseId, entry.offset);
}
