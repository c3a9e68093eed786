#!/usr/bin/env bash
# Builds the libFuzzer targets (build/fuzz: clang-14, ASan + UBSan) and runs each for
# SECONDS (default 10), or only the named TARGETs. Seeds come from the repo's own
# packages/binding/fuzz/corpus/<target>/, a few test fixtures and, when present, the
# shared corpus. Any crash, leak, timeout or sanitizer report fails the run and names the
# target and the saved input. IMGBIND_FUZZ_NO_BUILD=1 skips the build (parallel runs).
#   usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
shift || true
targets=("$@")
((${#targets[@]})) || targets=(png jpeg webp tiff bmp_ico pnm dds hdr avif decode_source exif
  svg jpeg_transcode png_optimiser png_quantise pipeline)

build=build/fuzz
fuzz_dir=packages/binding/fuzz
shared=../shared/corpus
fixtures=packages/binding/tests/fixtures

if [[ "${IMGBIND_FUZZ_NO_BUILD:-0}" != 1 ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIMGBIND_SANITIZE=ON \
    -DIMGBIND_FUZZ=ON -DIMGBIND_TESTS=OFF -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
  cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzzer}"
fi

# Shared corpus folders per target (their corrupt/ subfolders included).
shared_seeds() {
  case "$1" in
    bmp_ico) echo bmp ico ;;
    decode_source) echo png jpeg webp tiff bmp ico pnm dds hdr avif reject ;;
    exif) echo exif ;;
    jpeg_transcode) echo jpeg ;;
    png_optimiser | png_quantise) echo png ;;
    *) echo "$1" ;;
  esac
}

# Fixtures of the normal tests that seed a target whose repo folder has none of its own.
fixture_seeds() {
  case "$1" in
    jpeg | jpeg_transcode | exif) echo testorig.jpg camera_exif.jpg ;;
    avif) echo hopper.avif ;;
    png | png_optimiser | png_quantise) echo basn6a08.png ;;
    decode_source) echo testorig.jpg hopper.avif basn6a08.png ;;
  esac
}

dictionary() {
  case "$1" in
    png | png_optimiser | png_quantise) echo png ;;
    jpeg | jpeg_transcode | exif) echo jpeg ;;
    webp) echo webp ;;
    tiff) echo tiff ;;
    svg) echo svg ;;
  esac
}

# Decoders read headers first, so long inputs mostly add time; librsvg is slow.
max_len() {
  case "$1" in
    svg) echo 4096 ;;
    png_optimiser) echo 16384 ;;
    *) echo 65536 ;;
  esac
}

# Whole-file transcodes of the photos among the seeds take seconds under the sanitizers.
timeout_of() {
  case "$1" in
    jpeg_transcode) echo 60 ;;
    *) echo 20 ;;
  esac
}

run_target() {
  local target="$1"
  local work="$build/corpus/$target" artifacts="$build/artifacts/$target"
  local log="$build/logs/$target.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"

  local -a seeds=() options=()
  [[ -d "$fuzz_dir/corpus/$target" ]] && seeds+=("$fuzz_dir/corpus/$target")
  local name file
  for name in $(shared_seeds "$target"); do
    [[ -d "$shared/$name" ]] && seeds+=("$shared/$name")
  done
  # libFuzzer takes folders only: fixtures go through a folder of links.
  local linked="$build/fixture_seeds/$target"
  mkdir -p "$linked"
  for file in $(fixture_seeds "$target"); do
    ln -sf "$PWD/$fixtures/$file" "$linked/$file"
  done
  seeds+=("$linked")
  name="$(dictionary "$target")"
  [[ -n "$name" ]] && options+=("-dict=$fuzz_dir/dict/$name.dict")

  # Decoders may allocate up to the 512 MiB limit for one image; anything far above it
  # (and any input slower than the timeout) counts as a failure.
  echo "fuzz: $target for ${seconds}s"
  if ! LSAN_OPTIONS="suppressions=$PWD/$fuzz_dir/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" "$build/packages/binding/fuzz/${target}_fuzzer" -max_total_time="$seconds" \
    -rss_limit_mb=2048 -timeout="$(timeout_of "$target")" -max_len="$(max_len "$target")" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "${options[@]}" "$work" "${seeds[@]}" >"$log" 2>&1; then
    echo "FUZZ FAILURE in target '$target' (log: $log)" >&2
    grep -E "ERROR|SUMMARY" "$log" >&2 || tail -n 40 "$log" >&2
    sed -n "s|.*Test unit written to \(.*\)|  artifact of '$target': \1|p" "$log" >&2
    return 1
  fi
  grep -E "^stat::number_of_executed_units|^Done" "$log" | tr '\n' ' '
  echo
}

failed=0
for target in "${targets[@]}"; do
  run_target "$target" || failed=1
done
exit "$failed"
