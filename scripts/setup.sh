#!/usr/bin/env bash
# Installs what the module needs on Debian 12, idempotently: Debian's -dev packages, then
# the pinned npm packages (their install scripts stay off, see .npmrc).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config nasm autoconf automake libtool
  clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14 libgtest-dev libpng-dev
  libwebp-dev libavif-dev libaom-dev libimagequant-dev libdeflate-dev libtiff-dev
  librsvg2-dev libcairo2-dev libxml2-dev libpango1.0-dev libfontconfig-dev libpng-dev
  nodejs npm
)

source scripts/install-debs.sh
install_missing_debs "${packages[@]}"

if [[ ! -d node_modules/node-api-headers || ! -f node_modules/mozjpeg/vendor/source/mozjpeg.tar.gz ||
  ! -f node_modules/typescript/package.json || ! -f node_modules/@types/node/package.json ||
  package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --ignore-scripts --no-audit --no-fund
fi
