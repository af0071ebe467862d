#!/usr/bin/env bash
# Configures and builds the fuzz targets (clang, libFuzzer, the sanitizers) into build-fuzz
# (or $VOZOR_FUZZ_BUILD): those named as arguments (records, unpack, ...), or all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${VOZOR_FUZZ_BUILD:-build-fuzz}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOZOR_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
fi
targets=()
for target in "$@"; do
  targets+=(--target "${target}_fuzz")
done
cmake --build "$dir" "${targets[@]}"
