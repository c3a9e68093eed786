#!/usr/bin/env bash
# Cross-builds the module and its C++ tests for another architecture and runs CTest under
# qemu-user (the toolchain file names the emulator). Installs what it needs on Debian 12,
# idempotently: the cross toolchain, qemu and the target's twins of the -dev packages of
# scripts/setup.sh.
#   usage: scripts/cross-test.sh aarch64
#
# Installing the arm64 packages upgrades a few build-machine packages (libc6, zlib1g, ...)
# to the exact versions of their arm64 twins: multiarch packages must match. That is
# expected and the x86_64 build is unaffected by it. The arm64 glib and gdk-pixbuf
# packages report "Exec format error" for their cache helpers while they install (no
# binfmt here): harmless, nothing here uses those caches.
#
# Do not set QEMU_LD_PREFIX: the multiarch libc already provides the aarch64 loader, and
# mixing in the cross toolchain's own copy makes every program that starts a thread hang.
set -euo pipefail
cd "$(dirname "$0")/.."
arch="${1:-aarch64}"
case "$arch" in
  aarch64)
    debian_arch=arm64
    triplet=aarch64-linux-gnu
    ;;
  *)
    echo "unknown target architecture: $arch" >&2
    exit 2
    ;;
esac

# The -dev packages that the module and its tests link, built for the target.
libraries=(libgtest-dev libpng-dev libwebp-dev libavif-dev libaom-dev libimagequant-dev
  libdeflate-dev libtiff-dev librsvg2-dev libcairo2-dev libxml2-dev libpango1.0-dev
  libfontconfig-dev)
packages=("crossbuild-essential-$debian_arch" qemu-user-static "${libraries[@]/%/:$debian_arch}")

dpkg --print-foreign-architectures | grep -qx "$debian_arch" ||
  dpkg --add-architecture "$debian_arch"
source scripts/install-debs.sh
install_missing_debs "${packages[@]}"
unset QEMU_LD_PREFIX

build="build/$arch"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$triplet.cmake"
# The whole module is built too, though only the C++ tests run here.
cmake --build "$build" -j "$(nproc)"
# Emulated, the tests run 6 to 17 times slower than natively (the slowest about a minute):
# the timeout only catches a hang.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600
