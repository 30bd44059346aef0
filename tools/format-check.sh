#!/usr/bin/env bash
# Checks that every C++ source keeps the layout of .clang-format; prints the files that do not.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
    echo "Layout differs from .clang-format: run  clang-format -i  on the files above." >&2
    exit 1
fi
