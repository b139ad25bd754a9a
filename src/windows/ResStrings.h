#pragma once

#include <QList>

class QObject;
class QWidget;

// Filling windows from the string table. Qt widgets have no tab index and
// menu items no number, so each window keeps one explicit table that gives
// every control its offset from the window's base ID (its tab index) and
// every menu action or menu its number; ApplyResStrings walks that table.
struct ResStringEntry
{
    QObject *control = nullptr;
    int offset = 0; // tab index, or menu number for a QAction / QMenu
};
using ResStringTable = QList<ResStringEntry>;

// The window's title from entry baseId, then every control of the table, in
// the table's order, from entry baseId + its offset.
void ApplyResStrings(QWidget *window, int baseId, const ResStringTable &table);

// One control from entry baseId + offset, by the kind of control:
// - QAction, QMenu (menu items; nothing when offset is 0): text / title = whole entry;
// - QLineEdit, QTextEdit, QPlainTextEdit: text = piece 1, tooltip = piece 2;
// - QComboBox, QListWidget: cleared, then one item per piece, split at the
//   first "." into a number (the item's data, Qt::UserRole) and the shown text;
// - QTabWidget: tab captions = pieces 1, 2, ...;
// - QToolBar: tooltips of its actions (separators skipped) = pieces 1, 2, ...;
// - QLabel, QAbstractButton, QGroupBox: caption = piece 1, tooltip = piece 2.
// Pieces are the entry split at every "|"; a missing piece is not set, extra
// pieces are ignored. A missing or empty entry, or any other kind of control,
// leaves the control as it was.
void ApplyResStringToControl(QObject *control, int baseId, int offset);

// The same for a control of a window's table (its offset taken from there);
// nothing when the control is not in the table.
void ApplyResStringToControl(QObject *control, int baseId, const ResStringTable &table);
