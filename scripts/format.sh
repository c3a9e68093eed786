#!/usr/bin/env bash
# Checks (or with --fix, applies) the C++ formatting of the whole tree.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.cc' '*.h' '*.c')
((${#files[@]})) || exit 0
if [[ "${1:-}" == --fix ]]; then
  clang-format-14 -i "${files[@]}"
else
  clang-format-14 --dry-run --Werror "${files[@]}"
fi
