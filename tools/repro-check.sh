#!/usr/bin/env bash
# Builds the 32-bit release a second time in another folder (build/repro-check) and compares the
# two executables byte for byte: the same sources and payload must give the same file, with no
# time stamp or build path inside. Needs build/i686 built first (tools/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
first="$root/build/i686/app/BrambleUpd.exe"
second_build="$root/build/repro-check"
[ -f "$first" ] || { echo "repro-check: $first is missing: build the i686 preset first" >&2; exit 1; }
log="$second_build.log"
if ! { cmake -S . -B "$second_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686.cmake" \
             -DCMAKE_BUILD_TYPE=Release -DBRAMBLEUPD_TESTS=OFF -Wno-dev &&
       cmake --build "$second_build" --target BrambleUpd -j 2; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
if cmp "$first" "$second_build/app/BrambleUpd.exe"; then
    echo "repro-check: two builds of the release are byte-identical ($(stat -c %s "$first") bytes)"
else
    echo "repro-check: the release differs between build/i686 and build/repro-check" >&2
    exit 1
fi
