#!/usr/bin/env bash
# Configures and builds into build/ (or $VOZOR_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${VOZOR_BUILD_DIR:-build}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$dir"
