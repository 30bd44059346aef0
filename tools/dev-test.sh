#!/usr/bin/env bash
# For development: builds the 64-bit twin with its tests in build/dev-NAME (its own Wine prefix,
# wineserver and display) and runs ctest there with the remaining arguments, such as -R Registry.
# Several developers can use it at once with different names.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
name=$1
shift
build="$root/build/dev-$name"
cmake -S . -B "$build" --toolchain cmake/toolchain-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
      -DBRAMBLEUPD_TESTS=ON -DBRAMBLEUPD_RELEASE_EXE="$root/build/i686/app/BrambleUpd.exe" >/dev/null
cmake --build "$build" -j 2

export WINEPREFIX="$build/wineprefix"
source tools/wine-session.sh
trap wine_session_stop EXIT
wine_session_start
# Wine's own error lines go with each test's output (shown only when it fails): a test program that
# Wine cannot start then says why.
export WINEDEBUG=fixme-all
ctest --test-dir "$build" --output-on-failure --timeout 120 "$@"
