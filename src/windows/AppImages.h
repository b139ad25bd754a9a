#pragma once

#include <QIcon>
#include <QString>

// The program's two image lists, looked up by key: "imgListApp" (connect
// button states, list-send button) and "imgListBase" (toolbar and dialog
// images). Icons come from the desktop's theme, so the window looks native,
// with a QStyle standard icon where the theme has none; an unknown key gives
// an empty icon. "sim" is drawn here.
QIcon AppImage(const QString &key);

// The program's icon (window, taskbar, splash, About), drawn from the SVG the
// desktop entry installs (packaging/vardeck.svg, compiled in) at the usual
// icon sizes; empty only if that picture cannot be read.
QIcon ProgramIcon();
