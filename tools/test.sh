#!/usr/bin/env bash
# The test command: installs what is missing, builds both word sizes and runs every test under
# Wine. Exits non-zero on any failure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

tools/setup.sh
tools/format-check.sh
tools/build.sh
# The release must come out byte-identical from a second build in another folder.
tools/repro-check.sh

export WINEPREFIX="$root/build/x86_64/wineprefix"
source tools/wine-session.sh
trap wine_session_stop EXIT
wine_session_start
# Wine's own error lines go with each test's output (shown only when it fails): a test program that
# Wine cannot start then says why.
export WINEDEBUG=fixme-all

ctest --preset x86_64
