#!/usr/bin/env bash
# Builds a fuzz target (fuzz/build.sh) and fuzzes it for a while; without a target, each of
# them in turn.
#   fuzz/run.sh [TARGET [seconds [extra libFuzzer flags...]]]
# Targets: the folders of fuzz/seeds (records, zip_directory, unpack, ...). Seconds: 60 by
# default.
# Environment: VOZOR_FUZZ_BUILD (build folder, default build-fuzz), VOZOR_FUZZ_JOBS (workers).
# New inputs go to fuzz/corpus-work/TARGET (ignored by git), crashes to <build>/artifacts/;
# a crash is replayed with <build>/fuzz/TARGET_fuzz FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
all=()
for folder in fuzz/seeds/*/; do
  all+=("$(basename "$folder")")
done
if [ $# -eq 0 ]; then
  bash fuzz/build.sh "${all[@]}"
  failed=()
  for target in "${all[@]}"; do
    echo "== $target"
    bash fuzz/run.sh "$target" || failed+=("$target")
  done
  if ((${#failed[@]})); then
    echo "failed: ${failed[*]}" >&2
    exit 1
  fi
  exit 0
fi
target=$1
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
if [ ! -d "fuzz/seeds/$target" ]; then
  echo "no fuzz target $target; there are: ${all[*]}" >&2
  exit 2
fi
bash fuzz/build.sh "$target"
build=$(cd "${VOZOR_FUZZ_BUILD:-build-fuzz}" && pwd)
jobs=()
if [ "${VOZOR_FUZZ_JOBS:-1}" -gt 1 ]; then
  jobs=(-jobs="$VOZOR_FUZZ_JOBS" -workers="$VOZOR_FUZZ_JOBS")
fi
# The inputs each target is worth its time on (whole packages, short texts), and the words
# of its format that mutation seldom makes by chance.
root=$PWD
options=()
case $target in
  records) options=(-max_len=65536 -dict="$root/fuzz/dicts/records.dict") ;;
  zip_directory | unpack) options=(-max_len=65536 -dict="$root/fuzz/dicts/zip.dict") ;;
  text_pieces | text_change) options=(-max_len=512) ;;
  *) options=(-max_len=4096) ;;
esac
corpus=$root/fuzz/corpus-work/$target
mkdir -p "$corpus" "$build/artifacts"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Parallel workers write their fuzz-N.log files into the working folder.
cd "$build"
"$build/fuzz/${target}_fuzz" -max_total_time="$seconds" "${options[@]}" -timeout=10 \
  -rss_limit_mb=2048 "${jobs[@]}" -artifact_prefix="$build/artifacts/" \
  "$@" "$corpus" "$root/fuzz/seeds/$target"
