#!/usr/bin/env bash
# Builds the record readers' fuzz target with clang and libFuzzer and runs it.
#   fuzz/run.sh [seconds] [extra libFuzzer flags...]
# Environment: VOZOR_FUZZ_BUILD (build folder, default build-fuzz), VOZOR_FUZZ_JOBS (workers).
# New inputs go to fuzz/corpus-work/records (ignored by git); crashes to <build>/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=${VOZOR_FUZZ_BUILD:-build-fuzz}
jobs=${VOZOR_FUZZ_JOBS:-1}
mkdir -p "$build/obj" "$build/artifacts" fuzz/corpus-work/records

cxx=${CXX_FUZZ:-clang++-14}
flags=(-std=c++2b -O1 -g -fno-omit-frame-pointer -Ifuzz/compat -Isrc
       -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
objects=()
for src in src/records/*.cpp fuzz/records_fuzz.cpp; do
  obj="$build/obj/$(basename "${src%.cpp}").o"
  if [[ ! -f "$obj" || "$src" -nt "$obj" || -n "$(find src/records fuzz/compat -newer "$obj" -name '*.h' -o -newer "$obj" -name expected)" ]]; then
    "$cxx" "${flags[@]}" -c "$src" -o "$obj"
  fi
  objects+=("$obj")
done
"$cxx" -fsanitize=fuzzer,address,undefined "${objects[@]}" -o "$build/records_fuzz"

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
root=$PWD
build=$(cd "$build" && pwd)
# Parallel workers write their fuzz-N.log files into the working folder.
cd "$build"
exec "$build/records_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -jobs="$jobs" -workers="$jobs" \
  -artifact_prefix="$build/artifacts/" "$@" "$root/fuzz/corpus-work/records" "$root/fuzz/seeds"
