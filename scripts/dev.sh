#!/usr/bin/env bash
# Set-up, build and run on Debian 12: "dev.sh run" starts Vardeck on the
# built-in modem simulator, "dev.sh test" runs the whole test suite,
# "dev.sh package" builds the Debian package.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${VARDECK_BUILD_DIR:-$here/build}

packages=(
    cmake ninja-build g++ make pkg-config
    qt6-base-dev qt6-serialport-dev qt6-multimedia-dev libgl-dev
    qt6-qpa-plugins fonts-dejavu-core
    dpkg-dev file # the Debian package: cpack finds the programs' dependencies with file and dpkg-shlibdeps
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ "${#missing[@]}" -gt 0 ] || [ "${VARDECK_FORCE_APT:-0}" = 1 ]; then
        as_root apt-get update
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}"
    fi
}

build() {
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build" -j "$(nproc)"
}

case "${1:-}" in
    run)
        install_packages
        build
        shift
        exec "$build/bin/vardeck" "$@"
        ;;
    test)
        install_packages
        build
        cd "$build"
        QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 600
        ;;
    build)
        install_packages
        build
        ;;
    package)
        install_packages
        build
        cd "$build"
        cpack -G DEB
        ;;
    *)
        echo "usage: $0 run|test|build|package" >&2
        exit 64
        ;;
esac
