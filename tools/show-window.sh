#!/usr/bin/env bash
# Shows what the main window looks like: builds the 64-bit twin of BrambleUpd.exe, starts it
# interactively (no arguments) on a private Xvfb display in a throwaway Wine prefix, takes a
# screenshot of the whole screen, ends the program and prints the screenshot's path.
# Usage: tools/show-window.sh [OUTPUT.png]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="$root/build/show-window"
shot="${1:-$build/artifacts/main-window-screen.png}"
title="Tidewell by Tessaly"

cmake -S . -B "$build" --toolchain cmake/toolchain-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
      -DBRAMBLEUPD_TESTS=OFF >/dev/null
cmake --build "$build" --target BrambleUpd -j 2 >/dev/null
mkdir -p "$(dirname "$shot")"

export WINEPREFIX="$build/wineprefix"
source tools/wine-session.sh
program_pid=""
finish() {
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    wine_session_stop
}
trap finish EXIT
wine_session_start

wine64 "$build/app/BrambleUpd.exe" >/dev/null 2>&1 &
program_pid=$!

# Wait until the window is on the display (at most 15 s), then give it a moment to paint.
if command -v xwininfo >/dev/null; then
    for _ in $(seq 150); do
        xwininfo -root -tree 2>/dev/null | grep -q "\"$title\"" && break
        kill -0 "$program_pid" 2>/dev/null || { echo "BrambleUpd.exe ended before showing its window" >&2; exit 1; }
        sleep 0.1
    done
    sleep 1
else
    sleep 5
fi

import -window root "$shot"
echo "$shot"
