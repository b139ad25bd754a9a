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

constexpr int TwipsPerInch = 1440;
// Design sizes of the layout the minimum sizes derive from, in twips.
constexpr int TabSheetWidth = 9435;
constexpr int FrameTabsTop = 0;
constexpr int FrameTabsHeight = 3735;
constexpr int StatusBarHeight = 270;

int limitTo16Bit(double value)
{
    return static_cast<int>(std::clamp(std::round(value), -32768.0, 32767.0));
}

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
    return static_cast<qint16>(TabSheetWidth + 240);
}

qint16 MinimumHeight()
{
    return static_cast<qint16>(FrameTabsTop + FrameTabsHeight + StatusBarHeight + 375 + 300);
}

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
    const int screenHeight = screen ? screen->geometry().height() : 768;
    const double tx = twipsPerPixelX(window);
    const double ty = twipsPerPixelY(window);
    const QList<int> placement = DefaultPlacement(screenHeight, ty);
    window.setMinimumSize(qRound(MinimumWidth() / tx), qRound(MinimumHeight() / ty));

    std::optional<SettingsFile> file;
    try {
        file.emplace(store.Open(settings.AppName));
    } catch (const KestalError &) {
    }
    auto stored = [&](const char *key, int fallback) {
        bool ok = false;
        const int value = file ? file->ReadSetting(settings.Section, QString::fromLatin1(key)).toInt(&ok) : 0;
        return ok ? value : fallback;
    };
    const int x = qRound(stored("Main.Left", placement.at(2)) / tx);
    const int y = qRound(stored("Main.Top", placement.at(3)) / ty);
    const int w = qRound(stored("Main.Width", placement.at(0)) / tx);
    const int h = qRound(stored("Main.Height", placement.at(1)) / ty);
    window.move(x, y);
    window.resize(std::max(w, window.minimumWidth()), std::max(h, window.minimumHeight()));
}

void Save(const QWidget &window, const Settings &settings, SettingsStore &store)
{
    if (window.isMinimized() || window.isMaximized() || window.isFullScreen() || settings.KeepsStoredFile())
        return;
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
