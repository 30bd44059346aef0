#!/usr/bin/env bash
# The main job: builds the package (the 32-bit release and its 64-bit twin).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

tools/setup.sh
tools/build.sh >/dev/null

echo "Release (32-bit):   $root/build/i686/app/BrambleUpd.exe"
echo "Twin (64-bit):      $root/build/x86_64/app/BrambleUpd.exe"
