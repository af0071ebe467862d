#!/usr/bin/env bash
# Sets up, builds and runs every test. Extra arguments go to ctest
# (for example: scripts/test.sh -R Records). The fuzz targets are built too
# (build-fuzz), and their entries Fuzz.* run each over its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
bash fuzz/build.sh
dir=${VOZOR_BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
exec bash scripts/with-keyring.sh \
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$(nproc)" "$@"
