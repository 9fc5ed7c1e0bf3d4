#!/usr/bin/env bash
# The background analysis on every core, in one run (on demand only, never
# in CI), on the generated library of ../shared/bench/make-corpus.sh (SEED=42):
#   - the analysis of the whole library on one thread a kind and on eight
#     (velquin_bench_analysis_pools, in process);
#   - `velquin import` of the library, waiting for its analysis, against
#     `velquin import --no-wait`, each into a fresh library;
#   - `velquin ls` of the library, idle and while `velquin analyse` keeps
#     every core busy: the median of 15 runs each.
# Usage: bench/analysis_pools/run.sh [build-dir]     (default: build-bench, made
#        with -DVELQUIN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release)
# Environment: CORPUS (default /tmp/velquin-batch-bench-corpus), THREADS (the
#        pools' size for the tool's runs, default the cores but one).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
corpus=${CORPUS:-/tmp/velquin-batch-bench-corpus}
tool=$build/bin/velquin
pools=$build/bench/velquin_bench_analysis_pools
for binary in "$tool" "$pools"; do
  [ -x "$binary" ] || { echo "missing $binary: build with -DVELQUIN_BUILD_BENCH=ON first" >&2; exit 1; }
done
if [ ! -f "$corpus/MANIFEST.tsv" ]; then
  echo "making the library in $corpus (SEED=42; a few minutes, once)" >&2
  OUT=$corpus SEED=42 FORCE=1 ../shared/bench/make-corpus.sh >&2
fi
work=$(mktemp -d /tmp/velquin-analysis-bench-XXXXXX)
trap 'find "$corpus" -name "*.mta" -delete; rm -rf "$work"' EXIT
find "$corpus" -type f -exec cat {} + > /dev/null

echo "== analysis in process, one thread a kind and eight"
"$pools" "$corpus" 1 8

# A fresh library of the tool's own, with the pools' size when THREADS is set.
fresh() {
  local home
  home=$(mktemp -d "$work/home-XXXXXX")
  mkdir -p "$home/thumbs"
  printf 'DB_PATH=%s/library.db\nTHUMBNAIL_PATH=%s/thumbs\n' "$home" "$home" > "$home/velquin.conf"
  [ -z "${THREADS:-}" ] || echo "ANALYSIS_THREADS=$THREADS" >> "$home/velquin.conf"
  echo "$home"
}
seconds() { local start=$1; echo "$(date +%s.%N) - $start" | bc; }

echo "== velquin import: waiting for the analysis against --no-wait"
find "$corpus" -name "*.mta" -delete
home=$(fresh); start=$(date +%s.%N)
"$tool" --quiet --config "$home/velquin.conf" import --no-wait "$corpus" > /dev/null
no_wait=$(seconds "$start")
find "$corpus" -name "*.mta" -delete
home=$(fresh); start=$(date +%s.%N)
"$tool" --quiet --config "$home/velquin.conf" import "$corpus" > /dev/null
waiting=$(seconds "$start")
printf 'no-wait %.2f s, waiting %.2f s: %.2fx\n' "$no_wait" "$waiting" "$(echo "$waiting / $no_wait" | bc -l)"

echo "== velquin ls: idle and while the library is analysed"
find "$corpus" -name "*.mta" -delete
home=$(fresh)
"$tool" --quiet --config "$home/velquin.conf" import --no-wait "$corpus" > /dev/null
median_ls() {
  local times=()
  for _ in $(seq 15); do
    local start; start=$(date +%s.%N)
    "$tool" --config "$home/velquin.conf" ls > /dev/null
    times+=("$(seconds "$start")")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 8p
}
idle=$(median_ls)
"$tool" --quiet --config "$home/velquin.conf" analyse > /dev/null &
analyser=$!
sleep 1
busy=$(median_ls)
kill -INT "$analyser" 2>/dev/null || true
wait "$analyser" || true
printf 'ls idle %.3f s, during analysis %.3f s: %.2fx\n' "$idle" "$busy" "$(echo "$busy / $idle" | bc -l)"
