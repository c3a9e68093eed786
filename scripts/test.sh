#!/usr/bin/env bash
# Builds one flavour and runs every test against it: the C++ tests under CTest, then the
# JavaScript tests under node's own runner. `asan` runs both under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour="${1:-release}"
bash scripts/build.sh "$flavour"

build="build/$flavour"
export IMGBIND_ADDON="$PWD/$build/packages/binding/image_binding.node"
export IMGBIND_TESTKIT="$PWD/$build/packages/binding/tests/imgbind_testkit.node"

if [[ "$flavour" == asan ]]; then
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:halt_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

if [[ "$flavour" == asan ]]; then
  # node itself is not instrumented: the runtime comes in first, and leak reports
  # (which would be node's own) stay off.
  runtime="$(clang-14 -print-file-name=libclang_rt.asan-x86_64.so)"
  export LD_PRELOAD="$runtime"
fi
node --test packages/binding/tests/js/*.test.js
