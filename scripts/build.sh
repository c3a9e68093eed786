#!/usr/bin/env bash
# Configures and builds one flavour: release (gcc) or asan (clang, ASan + UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."
flavour="${1:-release}"
jobs="$(nproc)"
case "$flavour" in
  release)
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
    ;;
  asan)
    cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIMGBIND_SANITIZE=ON \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
    ;;
  *)
    echo "unknown build flavour: $flavour" >&2
    exit 2
    ;;
esac
cmake --build "build/$flavour" -j "$jobs"
