#!/usr/bin/env bash
# Configures and builds into build/ (or $VOZOR_BUILD_DIR): the targets named
# as arguments, or everything when none is.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${VOZOR_BUILD_DIR:-build}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done
cmake --build "$dir" "${targets[@]}"
