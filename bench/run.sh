#!/usr/bin/env bash
# Configures a release build with the benchmarks, builds them and runs them.
#   bench/run.sh                 every benchmark program under bench/
#   bench/run.sh NAME...         only the programs whose file name contains NAME
# Arguments after "--" go to every program (for example -- --benchmark_filter=Ticket).
# Environment: VOZOR_BENCH_BUILD (build folder, default build-bench), VOZOR_BENCH_JOBS.
# A program that fails to build is reported and skipped; the others still run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VOZOR_BENCH_BUILD:-build-bench}
names=()
while [[ $# -gt 0 && "$1" != "--" ]]; do
  names+=("$1")
  shift
done
[[ "${1:-}" == "--" ]] && shift

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOZOR_BUILD_BENCH=ON > /dev/null

programs=()
while IFS= read -r target; do
  name=$(basename "$target")
  if [[ ${#names[@]} -gt 0 ]]; then
    match=0
    for wanted in "${names[@]}"; do
      [[ "$name" == *"$wanted"* ]] && match=1
    done
    [[ $match -eq 1 ]] || continue
  fi
  programs+=("$target")
done < <(ninja -C "$build" -t targets all |
           awk -F: '$2 ~ /EXECUTABLE_LINKER/ && $1 ~ /^bench\// {print $1}' | sort)
if [[ ${#programs[@]} -eq 0 ]]; then
  echo "no benchmark program matches" >&2
  exit 1
fi

status=0
ninja -C "$build" -k 0 -j"${VOZOR_BENCH_JOBS:-3}" "${programs[@]}" || status=1

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for target in "${programs[@]}"; do
  echo "== $(basename "$target")"
  if [[ ! -x "$build/$target" ]]; then
    echo "not built" >&2
    status=1
    continue
  fi
  "$build/$target" "$@" || status=1
done
# The shell's benchmark drives its windows and portal under Xvfb itself (about 20
# minutes); bench/shell/run.sh runs it alone.
if [[ ${#names[@]} -eq 0 ]]; then
  echo "== shell"
  bench/shell/run.sh "$build" || status=1
fi
exit $status
