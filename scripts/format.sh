#!/usr/bin/env bash
# Checks (or with --fix, applies) the C++ formatting of the whole tree. The check also
# runs clang-tidy (.clang-tidy) over the module's own sources; any warning fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- '*.cc' '*.h' '*.c')
((${#files[@]})) || exit 0
if [[ "${1:-}" == --fix ]]; then
  clang-format-14 -i "${files[@]}"
  exit 0
fi
clang-format-14 --dry-run --Werror "${files[@]}"

# clang-tidy takes each file's flags from the release build's compile commands.
build=build/release
[[ -f "$build/compile_commands.json" ]] || bash scripts/build.sh release
git ls-files -z -- 'packages/binding/src/*.cc' |
  xargs -0 -r -n 2 -P "$(nproc)" clang-tidy-14 -p "$build" --quiet \
    2> >(grep -v -E 'warnings? (and [0-9]+ errors? )?generated\.$' >&2)
