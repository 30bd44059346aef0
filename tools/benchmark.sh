#!/usr/bin/env bash
# Measures the package, printing figures from this one run (not part of the test command):
#   - the write-out of the fifteen entries against a plain copy of the same files on the same disk;
#   - the peak private memory of a silent run with the sample package (about 5 MB) and with a
#     package of about 200 MB (the sample's placeholder files grown), which should be the same;
#   - the run's own cost: the wall time of a silent success from start to exit, the pauses its
#     procedure must make (recorded from the procedure itself), what remains beyond them, and the
#     start-to-exit time of a minimal GUI program under the same Wine to read that remainder by
#     (measured on Xvfb, which runs no window manager: under Wine a window that has been shown adds
#     about 2 s to its program's run, a hidden one does not; the minimal program pays that once, a
#     silent run once for each of its two message boxes);
#   - the size of the 32-bit release without its payload.
# Builds the 64-bit twin in build/bench and a big-payload twin in build/bench-big; runs them under
# wine64 in build/bench/wineprefix.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
tools/setup.sh

bench="$root/build/bench"
big="$root/build/bench-big"
bigPayload="$root/build/bench-big-payload"
configure() {  # folder, extra cmake arguments...
    local folder=$1
    shift
    cmake -S . -B "$folder" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64.cmake" \
          -DCMAKE_BUILD_TYPE=Release -Wno-dev "$@" >/dev/null
}

echo "Building the twin with the sample payload (build/bench)..."
configure "$bench" -DBRAMBLEUPD_BENCHMARK=ON
cmake --build "$bench" -j 2 --target BrambleUpd bench_writeout bench_memory bench_runcost bench_minimal_window \
    sample_bramble_installed >/dev/null

echo "Building the twin with a payload of about 200 MB (build/bench-big)..."
mkdir -p "$bigPayload"
cp -p "$bench/payload/Bramble.exe" "$bench/payload/BmSvr.exe" "$bench/payload/PackVer.dat" "$bigPayload/"
# The twelve placeholder files of the sample payload, each made 16.5 MB; kept between runs.
placeholderSize=$((16500 * 1024))
sed -n 's/^ *"\([^|]*\)|[0-9]*".*/\1/p' resources/sample/Placeholders.cmake | while IFS= read -r name; do
    file="$bigPayload/$name"
    if [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" != "$placeholderSize" ]; then
        head -c "$placeholderSize" /dev/urandom >"$file"
    fi
done
configure "$big" -DBRAMBLEUPD_PAYLOAD_DIR="$bigPayload"
cmake --build "$big" -j 2 --target BrambleUpd >/dev/null

release="$root/build/i686/app/BrambleUpd.exe"
if [ ! -f "$release" ]; then
    echo "Building the release (build/i686)..."
    cmake --preset i686 >/dev/null
    cmake --build --preset i686 -j 2 >/dev/null
fi

export WINEPREFIX="$bench/wineprefix"
source tools/wine-session.sh
trap wine_session_stop EXIT
wine_session_start
work="$bench/work"
mkdir -p "$work"

bytesOf() { du -cb "$1"/* | tail -1 | cut -f1; }
smallExe="$bench/app/BrambleUpd.exe"
bigExe="$big/app/BrambleUpd.exe"
installed="$bench/resources/sample/installed/Bramble.exe"

echo
echo "== Write-out against a plain copy (sample package, $(bytesOf "$bench/payload") bytes)"
wine64 "$bench/tools/benchmark/bench_writeout.exe" "$(windows_path "$smallExe")" "$(windows_path "$bench/payload")" \
    "$(windows_path "$work/writeout")" 21

echo
echo "== Peak private memory of a silent run (PeakPagefileUsage from GetProcessMemoryInfo of the child, sampled every ms)"
echo "-- package of $(bytesOf "$bench/payload") bytes ($smallExe, $(stat -c %s "$smallExe") bytes):"
wine64 "$bench/tools/benchmark/bench_memory.exe" "$(windows_path "$smallExe")" "$(windows_path "$installed")" \
    "$(windows_path "$work/silent-small")" | tee "$work/small.txt"
echo "-- package of $(bytesOf "$bigPayload") bytes ($bigExe, $(stat -c %s "$bigExe") bytes):"
wine64 "$bench/tools/benchmark/bench_memory.exe" "$(windows_path "$bigExe")" "$(windows_path "$installed")" \
    "$(windows_path "$work/silent-big")" | tee "$work/big.txt"
smallPeak=$(sed -n 's/^peak private memory \([0-9]*\) bytes.*/\1/p' "$work/small.txt")
bigPeak=$(sed -n 's/^peak private memory \([0-9]*\) bytes.*/\1/p' "$work/big.txt")
awk -v s="$smallPeak" -v b="$bigPeak" \
    'BEGIN { printf "peak private memory, 200 MB package / 5 MB package: %.2f (%.1f MB / %.1f MB)\n", b / s, b / 1048576, s / 1048576 }'

echo
echo "== The run's own cost (silent success, no server running; each box answered at once)"
wine64 "$bench/tools/benchmark/bench_runcost.exe" "$(windows_path "$smallExe")" "$(windows_path "$installed")" \
    "$(windows_path "$bench/tools/benchmark/bench_minimal_window.exe")" "$(windows_path "$work/runcost")" 3

echo
echo "== The release without its payload"
releaseSize=$(stat -c %s "$release")
payloadSize=$(bytesOf "$root/build/i686/payload")
echo "release $releaseSize bytes - payload $payloadSize bytes = $((releaseSize - payloadSize)) bytes"
