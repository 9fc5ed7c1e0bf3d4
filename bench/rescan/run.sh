#!/usr/bin/env bash
# The daily rescan, side by side with its floor, in one run (on demand only,
# never in CI):
#   - a tree of FILES (default 1,000,000) real, distinct small MP3 files in
#     folders of 10 to 50 (velquin_bench_make_tree; about 4 KB each), made
#     once and kept, and the generated library of ../shared/bench/make-corpus.sh
#     (SEED=42), shared with the first-scan bench;
#   - for each: the first import, an unchanged rescan, a rescan after touching
#     0.1 % of the files, the sweep, and (for the SEED=42 library, once it is
#     analysed) `watch --once` catching up at start,
#     through the tool (`velquin --quiet import --no-wait -j THREADS`), with
#     the elapsed time and the peak resident size (/usr/bin/time);
#   - the floor of the same run: the same walk with a status call of every
#     file on the same threads (velquin_bench_stat_floor), warm, and cold when
#     run as root (the page cache dropped before each of the two);
#   - the SEED=42 library through a file system that adds DELAY_US (default
#     1000) to every call (velquin_bench_fuse_delay, when built and /dev/fuse
#     is there): its unchanged rescan against the floor through the same mount;
#   - beets' `beet update` of the library's 2,000 tracks against the tool's
#     rescan of the same tracks, start-up included.
# Usage: bench/rescan/run.sh [build-dir]     (default: build-bench, made
#        with -DVELQUIN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release)
# Environment: FILES, TREE (default /tmp/velquin-rescan-tree), CORPUS (default
#        /tmp/velquin-batch-bench-corpus), THREADS (default 8), DELAY_US.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
files=${FILES:-1000000}
tree=${TREE:-/tmp/velquin-rescan-tree}
corpus=${CORPUS:-/tmp/velquin-batch-bench-corpus}
threads=${THREADS:-8}
delay_us=${DELAY_US:-1000}
tool=$build/bin/velquin
make_tree=$build/bench/velquin_bench_make_tree
stat_floor=$build/bench/velquin_bench_stat_floor
fuse_delay=$build/bench/velquin_bench_fuse_delay
for binary in "$tool" "$make_tree" "$stat_floor"; do
  [ -x "$binary" ] || { echo "missing $binary: build with -DVELQUIN_BUILD_BENCH=ON first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (apt-get install time)" >&2; exit 1; }

if [ ! -f "$corpus/MANIFEST.tsv" ]; then
  echo "making the library in $corpus (SEED=42; a few minutes, once)" >&2
  OUT=$corpus SEED=42 FORCE=1 ../shared/bench/make-corpus.sh >&2
fi
if [ ! -f "$tree/.complete-$files" ]; then
  echo "making $files files in $tree (once)" >&2
  rm -rf "$tree"
  mkdir -p "$tree"
  template=$(mktemp --suffix=.mp3)
  ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=1" -b:a 32k -id3v2_version 3 \
    -metadata title=TTTTTTTTTTTTTTTT -metadata album=AAAAAAAAAAAAAAAA -metadata artist="Rescan Bench" \
    "$template"
  "$make_tree" "$template" "$tree/media" "$files" >&2
  rm -f "$template"
  touch "$tree/.complete-$files"
fi

work=$(mktemp -d /tmp/velquin-rescan-bench-XXXXXX)
mounted=""
cleanup() {
  [ -z "$mounted" ] || fusermount3 -u "$mounted" 2>/dev/null || umount "$mounted" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

can_drop_caches=false
[ "$(id -u)" = 0 ] && [ -w /proc/sys/vm/drop_caches ] && can_drop_caches=true
drop_caches() { sync; echo 3 > /proc/sys/vm/drop_caches; }

# One tool run in a library home: prints "<seconds> <peak MB>".
in_home() {
  local home=$1
  shift
  local out
  out=$(env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
        /usr/bin/time -f "@time %e %M" "$tool" --quiet "$@" 2>&1 >>"$home/stdout" || true)
  grep '^@time' <<<"$out" | tail -1 | awk '{printf "%s %.0f\n", $2, $3 / 1024}'
}
floor_of() { "$stat_floor" "$1" "$threads" | awk '/^seconds/ {print $2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.1f", a / b; else print "-"}'; }

declare -A result
# The rows of one library: first, unchanged, touched, sweep, watch, floors.
measure() {
  local name=$1 target=$2 home
  home=$(mktemp -d "$work/home-XXXXXX")
  result[$name,count]=$(find "$target" -type f -name '*.*' ! -name '.*' ! -name '*.mta' | wc -l)
  find "$target" -type f -exec cat {} + > /dev/null  # warm, as a daily rescan usually is
  read -r result[$name,first] result[$name,first_mb] < <(in_home "$home" import --no-wait -j "$threads" "$target")
  echo "$name: first import ${result[$name,first]} s" >&2
  read -r result[$name,unchanged] result[$name,unchanged_mb] < <(in_home "$home" import --no-wait -j "$threads" "$target")
  result[$name,floor]=$(floor_of "$target")
  echo "$name: unchanged rescan ${result[$name,unchanged]} s, floor ${result[$name,floor]} s" >&2
  find "$target" -type f -name '*.*' -print0 | awk 'BEGIN {RS = ORS = "\0"} NR % 1000 == 0' | xargs -0 -r touch
  read -r result[$name,touched] _ < <(in_home "$home" import --no-wait -j "$threads" "$target")
  read -r result[$name,sweep] _ < <(in_home "$home" sweep)
  # `watch --once` also waits for the analysis of every file that lacks
  # it: measured where the analysis can be had first (the mood of a
  # million tracks takes hours of one core).
  if [ "$name" != tree ]; then
    in_home "$home" analyse > /dev/null
    read -r result[$name,watch] _ < <(in_home "$home" watch --once "$target")
  fi
  if $can_drop_caches; then
    drop_caches
    result[$name,floor_cold]=$(floor_of "$target")
    drop_caches
    read -r result[$name,unchanged_cold] _ < <(in_home "$home" import --no-wait -j "$threads" "$target")
  fi
  echo "$name: done" >&2
}

measure "seed42" "$corpus"
measure "tree" "$tree/media"

# beets against the tool on the same 2,000 tracks.
beet_update=n/a music_rescan=n/a
if command -v beet >/dev/null; then
  beets_dir=$work/beets
  mkdir -p "$beets_dir"
  printf 'directory: %s\nlibrary: %s/library.db\nimport:\n  copy: no\n  write: no\n  autotag: no\nplugins: []\n' \
    "$corpus/music" "$beets_dir" > "$beets_dir/config.yaml"
  BEETSDIR=$beets_dir beet -c "$beets_dir/config.yaml" import -q -A "$corpus/music" > /dev/null 2>&1 || true
  start=$(date +%s.%N)
  BEETSDIR=$beets_dir beet -c "$beets_dir/config.yaml" update > /dev/null 2>&1 || true
  beet_update=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN {printf "%.3f", e - s}')
  music_home=$(mktemp -d "$work/home-XXXXXX")
  in_home "$music_home" import --no-wait -j "$threads" "$corpus/music" > /dev/null
  read -r music_rescan _ < <(in_home "$music_home" import --no-wait -j "$threads" "$corpus/music")
else
  echo "beets is missing (apt-get install beets): its anchor is left out" >&2
fi

# The SEED=42 library through a mount that adds latency to every call.
fuse_rescan=n/a fuse_floor=n/a
if [ -x "$fuse_delay" ] && [ -e /dev/fuse ]; then
  mounted=$work/slow
  mkdir -p "$mounted"
  if "$fuse_delay" "$corpus" "$mounted" "$delay_us" -o ro; then
    fuse_home=$(mktemp -d "$work/home-XXXXXX")
    # The kernel keeps what the mount told it for a second (the entry and
    # attribute timeouts): each run starts after that, as a daily rescan
    # finds nothing kept from the day before.
    in_home "$fuse_home" import --no-wait -j "$threads" "$mounted" > /dev/null
    sleep 2
    read -r fuse_rescan _ < <(in_home "$fuse_home" import --no-wait -j "$threads" "$mounted")
    sleep 2
    fuse_floor=$(floor_of "$mounted")
  else
    mounted=""
    echo "the delaying file system did not mount: its row is left out" >&2
  fi
else
  echo "no velquin_bench_fuse_delay (libfuse3-dev) or no /dev/fuse: the latency row is left out" >&2
fi

printf '\nRescan (velquin import --no-wait -j %s; seconds; floor: walk + stat on %s threads, same run)\n' "$threads" "$threads"
printf '%-8s %9s %9s %10s %8s %9s %8s %8s %9s %8s %9s %8s\n' library files first unchanged floor "x floor" \
  "0.1 %" sweep "watch" "peak MB" "cold" "cold flr"
for name in seed42 tree; do
  printf '%-8s %9s %9s %10s %8s %9s %8s %8s %9s %8s %9s %8s\n' "$name" "${result[$name,count]}" \
    "${result[$name,first]}" "${result[$name,unchanged]}" "${result[$name,floor]}" \
    "$(ratio "${result[$name,unchanged]}" "${result[$name,floor]}")" "${result[$name,touched]}" \
    "${result[$name,sweep]}" "${result[$name,watch]:-n/a}" "${result[$name,unchanged_mb]}" \
    "${result[$name,unchanged_cold]:-n/a}" "${result[$name,floor_cold]:-n/a}"
done
printf '\nAnchors of the same run\n'
printf '  2,000 tracks: beet update %s s, velquin rescan %s s (start-up included): beets / velquin %s\n' \
  "$beet_update" "$music_rescan" "$(ratio "$beet_update" "$music_rescan")"
printf '  SEED=42 library with %s us added to every file-system call: rescan %s s, floor %s s: x floor %s\n' \
  "$delay_us" "$fuse_rescan" "$fuse_floor" "$(ratio "$fuse_rescan" "$fuse_floor")"
