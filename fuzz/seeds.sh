#!/usr/bin/env bash
# Runs one fuzz target once over each of its seeds: the main build's ctest entry Fuzz.TARGET.
# Fails on the first seed the target reports. Skipped (77) while the fuzz build folder
# (build-fuzz or $VOZOR_FUZZ_BUILD) lacks the target: fuzz/build.sh makes it, and
# scripts/test.sh runs that first.
#   fuzz/seeds.sh TARGET
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1
build=${VOZOR_FUZZ_BUILD:-build-fuzz}
exe=$build/fuzz/${target}_fuzz
if [ ! -x "$exe" ]; then
  echo "$exe is not built (bash fuzz/build.sh $target)"
  exit 77
fi
# The target's scratch files and a failing input's copy go to a folder of this run.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# libFuzzer's own failure code is 77, which ctest would take for a skip.
"$exe" -timeout=60 -rss_limit_mb=2048 -error_exitcode=1 -timeout_exitcode=1 \
  -artifact_prefix="$work/" fuzz/seeds/"$target"/* || exit $(($? == 77 ? 1 : $?))
