#pragma once

#include <QList>
#include <QtGlobal>

class QWidget;
class Settings;
class SettingsStore;

// The main window's size and place: its minimum size from the design layout,
// its default placement for a screen, and the placement stored in twips
// under "Main.Left", "Main.Top", "Main.Width" and "Main.Height" of the
// settings section.
namespace MainWindowPlacement {

// Sizes derived from the design layout, in twips.
qint16 MinimumWidth();
qint16 MinimumHeight();
// The default placement in twips for a screen of that many pixels with that
// many twips per pixel: width, height, left, top; each limited to the 16-bit
// range the placement defaults take.
QList<int> DefaultPlacement(int screenHeightPixels, double twipsPerPixelY);

// Gives window its minimum size and the stored placement, or the default one
// for its screen; a settings file that cannot be read (reported once, at
// start) gives the defaults.
void Restore(QWidget &window, const Settings &settings, SettingsStore &store);
// Stores the placement of a window in its normal state, unless the settings
// file is kept as found for this run. Raises the store's failure.
void Save(const QWidget &window, const Settings &settings, SettingsStore &store);

} // namespace MainWindowPlacement
