#!/usr/bin/env bash
# Pictures of the real program under Xvfb, at 100% and 200% (QT_SCALE_FACTOR=2): each page of the main window,
# the support window and About, connected to the built-in simulator. Everything the program writes goes to a
# temporary folder (a copy of build/bin, its own home and XDG folders).
#
#   scripts/screenshots.sh <folder for the pictures> [build folder]
#   VARDECK_SCREEN=2560x1440 scripts/screenshots.sh <folder>   (another screen size; 1366x768 by default)
#
# Needs Xvfb, xwd and xprop (x11-apps, x11-utils), convert (imagemagick) and xdotool; not part of dev.sh.
set -euo pipefail

out=${1:?usage: scripts/screenshots.sh <output folder> [build folder]}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$here/build}
mkdir -p "$out"
out=$(cd "$out" && pwd)
for tool in Xvfb xwd convert xdotool; do
    command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
# A laptop's screen unless told otherwise (VARDECK_SCREEN=2560x1440 for a screen made for 200%).
Xvfb "$display" -screen 0 "${VARDECK_SCREEN:-1366x768}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
export DISPLAY=$display

shoot() { # name window-title: that window alone (a dialog is not drawn into the root window without a compositor)
    sleep 1.5
    local id
    id=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -1) || true
    if [ -n "$id" ]; then
        xwd -id "$id" -silent | convert xwd:- "$out/$1.png"
    else
        echo "screenshots.sh: no window \"$2\" for $1" >&2
    fi
}

menu() { # moves-left: opens the menu that many places left of File (Alt, then the arrows), first item
    xdotool key alt
    sleep 0.3
    for _ in $(seq "$1"); do xdotool key Left; done
    xdotool key Down
    sleep 0.3
}

run() { # scale page name-prefix
    local scale=$1 page=$2 prefix=$3
    local root=$work/run-$scale-$page
    mkdir -p "$root/home" "$root/config/Vardeck"
    cp -r "$build/bin" "$root/bin"
    # Past the first run and connected last time: the program connects to the simulator by itself.
    printf '[Settings]\nVersion=2.14.0\nLastRunOk=-1\nModemType=-1\nCommPort=1\nMainTabSheet=%s\n' "$page" \
        >"$root/config/Vardeck/Vardeck.ini"
    # The first run connects slowly, so its splash window stays long enough to be taken.
    local connect=50
    [ "$page" = 0 ] && connect=1500
    printf '[Simulator]\nConnectDelayMs=%s\nSendDelayMs=50\nCommandDelayMs=20\n' "$connect" \
        >"$root/config/Vardeck/Telvrax.ini"
    HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/home/.local/share \
        XDG_STATE_HOME=$root/home/.local/state XDG_RUNTIME_DIR=$root VARDECK_DIALOG_LOG=$root/dialogs.log \
        QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb "$root/bin/vardeck" >/dev/null 2>&1 &
    local pid=$!
    if [ "$page" = 0 ]; then
        local splash=
        for _ in $(seq 50); do
            # The one window titled just "Vardeck" (the main window's title has its version).
            for id in $(xdotool search --onlyvisible --classname vardeck 2>/dev/null); do
                [ "$(xdotool getwindowname "$id" 2>/dev/null)" = Vardeck ] && splash=$id
            done
            [ -n "$splash" ] && break
            sleep 0.1
        done
        sleep 0.3
        [ -n "$splash" ] && xwd -id "$splash" -silent 2>/dev/null | convert xwd:- "$out/$prefix-splash.png" ||
            echo "screenshots.sh: no splash window for $prefix" >&2
    fi
    sleep 4
    shoot "$prefix-page$page" "^Vardeck [0-9]"
    if [ "$page" = 2 ]; then
        # The icon the window hands the taskbar, and the sizes it comes in.
        local main
        main=$(xdotool search --onlyvisible --name "^Vardeck [0-9]" | head -1)
        xprop -id "$main" -notype _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ' \
            >"$out/$prefix-window-icon.txt" || true
        # About (the "?" menu, About...), then the support window (Support, Show Support form).
        menu 1
        xdotool key Down Return
        shoot "$prefix-about" "About"
        xdotool key Escape
        sleep 0.5
        menu 2
        xdotool key Return
        shoot "$prefix-support" "Support"
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

for scale in 1 2; do
    for page in 0 1 2; do
        run "$scale" "$page" "scale${scale}00"
    done
done
echo "screenshots.sh: pictures in $out"
