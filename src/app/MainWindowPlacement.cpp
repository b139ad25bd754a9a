/*
 * Works out the main window's minimum size and default placement, restores a stored placement and
 * saves the current one. Stored and default values are in twips and are converted with the
 * resolution of the window's screen, so a saved size keeps its measure when the resolution
 * changes. Restore takes each of the four values from the settings file if it can be read as a
 * number, and otherwise from DefaultPlacement, cut to the available screen area. Save writes the
 * same four keys that Restore reads.
 */
#include "MainWindowPlacement.h"

#include "records/Settings.h"

#include "foundation/KestalError.h"
#include "foundation/SettingsFile.h"
#include "foundation/SettingsStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// At 96 dots per inch this gives 1440 / 96 = 15 twips per pixel, which is also the value used when
// there is no screen.
constexpr int TwipsPerInch = 1440;
// Design sizes of the layout the minimum sizes derive from, in twips.
constexpr int TabSheetWidth = 9435;
constexpr int FrameTabsTop = 0;
constexpr int FrameTabsHeight = 3735;
constexpr int StatusBarHeight = 270;
// A title bar and borders, in pixels, for a window that is not shown yet.
constexpr QSize FrameAllowance(16, 40);

// Clamping comes before the cast, so a large value stops at the limit instead of wrapping: 40000
// becomes 32767.
int limitTo16Bit(double value)
{
    return static_cast<int>(std::clamp(std::round(value), -32768.0, 32767.0));
}

// Can still be null when the application has no screen at all; the callers check for that.
const QScreen *screenOf(const QWidget &window)
{
    return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

double twipsPerPixelX(const QWidget &window)
{
    const QScreen *screen = screenOf(window);
    return screen ? TwipsPerInch / screen->logicalDotsPerInchX() : 15.0;
}

double twipsPerPixelY(const QWidget &window)
{
    const QScreen *screen = screenOf(window);
    return screen ? TwipsPerInch / screen->logicalDotsPerInchY() : 15.0;
}

} // namespace

namespace MainWindowPlacement {

qint16 MinimumWidth()
{
    // 9435 + 240 = 9675 twips, or 645 pixels at 15 twips per pixel.
    return static_cast<qint16>(TabSheetWidth + 240);
}

qint16 MinimumHeight()
{
    // 0 + 3735 + 270 + 375 + 300 = 4680 twips, or 312 pixels at 15 twips per pixel.
    return static_cast<qint16>(FrameTabsTop + FrameTabsHeight + StatusBarHeight + 375 + 300);
}

// Takes four fifths of the screen height, but at least 475 pixels and the minimum height, and a
// width of 8/7 of that. For 1080 pixels at 15 twips the screen is 16200 high, so the height is
// 12960, the width 14811 and both edges 540. With 500 pixels four fifths would be 6000, so the 475
// pixels win with 7125.
QList<int> DefaultPlacement(int screenHeightPixels, double twipsPerPixelY)
{
    const double screenHeight = screenHeightPixels * twipsPerPixelY;
    const double height = std::max(
        {double(MinimumHeight()), std::round(screenHeight * 4 / 5), std::round(475 * twipsPerPixelY)});
    const double width = std::max(std::round(height * 8 / 7), double(MinimumWidth()));
    const double edge = std::round(screenHeight / 30);
    return {limitTo16Bit(width), limitTo16Bit(height), limitTo16Bit(edge), limitTo16Bit(edge)};
}

void Restore(QWidget &window, const Settings &settings, SettingsStore &store)
{
    const QScreen *screen = screenOf(window);
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const double tx = twipsPerPixelX(window);
    const double ty = twipsPerPixelY(window);
    const QList<int> placement = DefaultPlacement(available.height(), ty);
    // No smaller than the design, nor than the layouts need to keep every
    // control readable (their minimum size hints, in the window's language
    // and scaling).
    const QSize layoutMinimum = window.minimumSizeHint();
    window.setMinimumSize(std::max(qRound(MinimumWidth() / tx), layoutMinimum.width()),
                          std::max(qRound(MinimumHeight() / ty), layoutMinimum.height()));

    std::optional<SettingsFile> file;
    try {
        file.emplace(store.Open(settings.AppName));
    } catch (const KestalError &) {
    }
    // Empty when the file could not be opened or the text is not a whole number. Each key is
    // judged alone, so a file with only a width still gets the default height and position.
    auto stored = [&](const char *key) -> std::optional<int> {
        bool ok = false;
        const int value = file ? file->ReadSetting(settings.Section, QString::fromLatin1(key)).toInt(&ok) : 0;
        return ok ? std::optional<int>(value) : std::nullopt;
    };
    // The default fits the part of the screen it opens on that windows may
    // use, its title bar and borders too (known only once it is shown).
    const int w = stored("Main.Width")
                      ? qRound(*stored("Main.Width") / tx)
                      : std::min(qRound(placement.at(0) / tx), available.width() - FrameAllowance.width());
    const int h = stored("Main.Height")
                      ? qRound(*stored("Main.Height") / ty)
                      : std::min(qRound(placement.at(1) / ty), available.height() - FrameAllowance.height());
    // The space left beside the window, never negative, so a default position cannot start before
    // the available area. On 1920 pixels a width of 987 leaves 1920 - 987 - 16 = 917, and the
    // default edge of 36 fits.
    const int roomX = std::max(0, available.width() - w - FrameAllowance.width());
    const int roomY = std::max(0, available.height() - h - FrameAllowance.height());
    const int x = stored("Main.Left") ? qRound(*stored("Main.Left") / tx)
                                      : available.left() + std::min(qRound(placement.at(2) / tx), roomX);
    const int y = stored("Main.Top") ? qRound(*stored("Main.Top") / ty)
                                     : available.top() + std::min(qRound(placement.at(3) / ty), roomY);
    window.move(x, y);
    // Stored sizes below the minimum are raised to it here.
    window.resize(std::max(w, window.minimumWidth()), std::max(h, window.minimumHeight()));
}

void Save(const QWidget &window, const Settings &settings, SettingsStore &store)
{
    // In these states the geometry is not the one the user gave the normal window, and storing it
    // would replace that.
    if (window.isMinimized() || window.isMaximized() || window.isFullScreen() || settings.KeepsStoredFile())
        return;
    // The size is taken without the frame and the position with it, matching what resize and move
    // expect in Restore; mixing them would shift or grow the window at each start.
    const QRect frame = window.geometry();
    const double tx = twipsPerPixelX(window);
    const double ty = twipsPerPixelY(window);
    const QList<std::pair<const char *, double>> values{{"Main.Left", window.pos().x() * tx},
                                                        {"Main.Top", window.pos().y() * ty},
                                                        {"Main.Width", frame.width() * tx},
                                                        {"Main.Height", frame.height() * ty}};
    SettingsFile file = store.Open(settings.AppName);
    for (const auto &[key, value] : values)
        file.WriteSetting(settings.Section, QString::fromLatin1(key), QString::number(qRound(value)));
    file.Save();
}

} // namespace MainWindowPlacement
