#!/usr/bin/env bash
# Set-up, build and run on Debian 12: "dev.sh run" starts Vardeck on the
# built-in modem simulator, "dev.sh test" runs the whole test suite,
# "dev.sh package" builds the Debian package.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${VARDECK_BUILD_DIR:-$here/build}
# "test" also builds everything with AddressSanitizer and UndefinedBehaviorSanitizer here and runs the whole
# suite in it (VARDECK_SANITIZED_TESTS=0 skips that).
asan_build=${VARDECK_ASAN_BUILD_DIR:-$here/build-asan}

packages=(
    cmake ninja-build g++ make pkg-config
    qt6-base-dev qt6-serialport-dev qt6-multimedia-dev libgl-dev
    qt6-qpa-plugins fonts-dejavu-core
    qt6-svg-dev # the program's icon at run time is drawn from the same SVG the desktop entry installs
    qt6-base-private-dev # bench_window_batch queues its clicks as the window system does (QWindowSystemInterface)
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

run_tests() {
    (cd "$1" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" --timeout 600)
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
        run_tests "$build"
        if [ "${VARDECK_SANITIZED_TESTS:-1}" != 0 ]; then
            # The sanitizers' options (leak check, halt on undefined behaviour, the
            # suppressions) come with each test from CMake.
            cmake -S "$here" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARDECK_SANITIZE=ON
            cmake --build "$asan_build" -j "$(nproc)"
            run_tests "$asan_build"
        fi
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
