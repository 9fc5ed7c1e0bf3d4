#!/usr/bin/env bash
# The first scan, side by side with its anchors, in one run (on demand only,
# never in CI):
#   - the generated library of ../shared/bench/make-corpus.sh (SEED=42: 2,000
#     audio files, 500 images, 40 videos, 100 documents), made once and kept;
#   - `velquin import --no-wait -j N` of the whole library and of each kind's
#     folder on its own, N = 1, 2, 4, 8, each into a fresh library, with the
#     elapsed time and the peak resident size (/usr/bin/time);
#   - the audio floor: a bare TagLib read loop, then the same rows written in
#     one SQLite transaction (velquin_bench_audio_floor);
#   - the picture floor: a bare libjpeg-turbo decode of every JPEG at the
#     thumbnail's scale on 8 threads (velquin_bench_jpeg_floor);
#   - the documents through command 20 in process, without the tool's start
#     (velquin_bench_documents_in_process);
#   - MiniDLNA's rebuild scan (minidlnad -R) of the same music, photos and
#     videos; the Debian package is installed when it is missing.
# Usage: bench/batch_import/run.sh [build-dir]     (default: build-bench, made
#        with -DVELQUIN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release)
# Environment: CORPUS (default /tmp/velquin-batch-bench-corpus), THREADS
#        (default "1 2 4 8"), KINDS (default "music photos videos documents").
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
corpus=${CORPUS:-/tmp/velquin-batch-bench-corpus}
threads_list=${THREADS:-1 2 4 8}
kinds=${KINDS:-music photos videos documents}
tool=$build/bin/velquin
floor=$build/bench/velquin_bench_audio_floor
documents_in_process=$build/bench/velquin_bench_documents_in_process
jpeg_floor=$build/bench/velquin_bench_jpeg_floor
for binary in "$tool" "$floor" "$documents_in_process" "$jpeg_floor"; do
  [ -x "$binary" ] || { echo "missing $binary: build with -DVELQUIN_BUILD_BENCH=ON first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (apt-get install time)" >&2; exit 1; }

if [ ! -f "$corpus/MANIFEST.tsv" ]; then
  echo "making the library in $corpus (SEED=42; a few minutes, once)" >&2
  OUT=$corpus SEED=42 FORCE=1 ../shared/bench/make-corpus.sh >&2
fi

work=$(mktemp -d /tmp/velquin-batch-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Warm page cache for every run alike.
find "$corpus" -type f -exec cat {} + > /dev/null

# One import into a fresh library: prints "<seconds> <peak MB> <files>".
import_once() {
  local jobs=$1 target=$2 home
  home=$(mktemp -d "$work/home-XXXXXX")
  local out
  out=$(env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
        /usr/bin/time -f "@time %e %M" "$tool" --quiet import --no-wait -j "$jobs" "$target" 2>&1 >"$home/stdout" || true)
  local timing files
  timing=$(grep '^@time' <<<"$out" | tail -1)
  files=$(awk '/^imported:/ {print $2}' "$home/stdout")
  rm -rf "$home"
  awk -v files="${files:-0}" '{printf "%s %.0f %s\n", $2, $3 / 1024, files}' <<<"$timing"
}

declare -A seconds peak count
for jobs in $threads_list; do
  for kind in whole $kinds; do
    target=$corpus
    [ "$kind" = whole ] || target=$corpus/$kind
    read -r s m n < <(import_once "$jobs" "$target")
    seconds[$jobs,$kind]=$s
    peak[$jobs,$kind]=$m
    count[$jobs,$kind]=$n
    echo "-j $jobs $kind: $s s, $m MB, $n imported" >&2
  done
done

floor_out=$("$floor" "$corpus/music" "$work/floor.db" 8)
taglib_read=$(awk '/^taglib_read/ {print $2}' <<<"$floor_out")
sqlite_write=$(awk '/^sqlite_write/ {print $2}' <<<"$floor_out")
batch_import=$(awk '/^batch_import/ {print $2}' <<<"$floor_out")
jpeg_floor_out=$("$jpeg_floor" "$corpus/photos" 8)
documents_ms=$("$documents_in_process" "$corpus/documents" "$work" 8 2>/dev/null | awk '/^ms_per_document/ {print $2}')

minidlna_seconds=n/a
if ! command -v minidlnad >/dev/null; then
  echo "minidlnad is missing: installing the Debian package minidlna for the anchor" >&2
  if [ "$(id -u)" = 0 ]; then apt-get install -y minidlna >&2 || true
  else sudo apt-get install -y minidlna >&2 || true; fi
fi
if command -v minidlnad >/dev/null; then
  mkdir -p "$work/minidlna/db" "$work/minidlna/log"
  cat > "$work/minidlna/minidlna.conf" <<CONF
media_dir=A,$corpus/music
media_dir=P,$corpus/photos
media_dir=V,$corpus/videos
db_dir=$work/minidlna/db
log_dir=$work/minidlna/log
port=$((20000 + RANDOM % 20000))
inotify=no
CONF
  start=$(date +%s.%N)
  minidlnad -f "$work/minidlna/minidlna.conf" -P "$work/minidlna/pid" -R -d > "$work/minidlna/out" 2>&1 &
  minidlna_pid=$!
  for _ in $(seq 1 6000); do
    if grep -q "Initial file scan completed" "$work/minidlna/out" 2>/dev/null; then
      minidlna_seconds=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN {printf "%.2f", e - s}')
      break
    fi
    kill -0 "$minidlna_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$minidlna_pid" 2>/dev/null || true
  wait "$minidlna_pid" 2>/dev/null || true
else
  echo "no minidlnad: its anchor is left out" >&2
fi

printf '\nFirst scan of %s (velquin import --no-wait; seconds, peak resident MB of the whole run)\n' "$corpus"
printf '%-8s %8s %8s %8s %8s %8s %8s %10s %9s\n' threads whole audio images videos docs "ms/doc" "peak MB" "img+vid x"
base_media=$(awk -v a="${seconds[${threads_list%% *},photos]:-0}" -v b="${seconds[${threads_list%% *},videos]:-0}" 'BEGIN {print a + b}')
for jobs in $threads_list; do
  media=$(awk -v a="${seconds[$jobs,photos]:-0}" -v b="${seconds[$jobs,videos]:-0}" 'BEGIN {print a + b}')
  docs=${seconds[$jobs,documents]:-0}
  ndocs=${count[$jobs,documents]:-0}
  printf '%-8s %8s %8s %8s %8s %8s %8s %10s %9s\n' "$jobs" "${seconds[$jobs,whole]:-}" "${seconds[$jobs,music]:-}" \
    "${seconds[$jobs,photos]:-}" "${seconds[$jobs,videos]:-}" "$docs" \
    "$(awk -v s="$docs" -v n="$ndocs" 'BEGIN {if (n > 0) printf "%.2f", 1000 * s / n; else print "-"}')" \
    "${peak[$jobs,whole]:-}" "$(awk -v b="$base_media" -v m="$media" 'BEGIN {if (m > 0) printf "%.2f", b / m; else print "-"}')"
done
printf '\nAnchors of the same run\n'
printf '  audio floor: TagLib read loop %s s + one SQLite transaction %s s = %s s\n' "$taglib_read" "$sqlite_write" \
  "$(awk -v a="$taglib_read" -v b="$sqlite_write" 'BEGIN {printf "%.3f", a + b}')"
for jobs in $threads_list; do
  printf '  audio -j %s / floor: %s\n' "$jobs" \
    "$(awk -v s="${seconds[$jobs,music]:-0}" -v a="$taglib_read" -v b="$sqlite_write" 'BEGIN {printf "%.2f", s / (a + b)}')"
done
printf '  audio through command 20 in process, 8 threads (no tool start, no walk): %s s, / floor: %s\n' "$batch_import" \
  "$(awk -v s="$batch_import" -v a="$taglib_read" -v b="$sqlite_write" 'BEGIN {printf "%.2f", s / (a + b)}')"
printf '  picture floor: libjpeg alone decoding the %s JPEGs (%s MB) at the thumbnail scale, 8 threads: %s s\n' \
  "$(awk '/^jpegs/ {print $2}' <<<"$jpeg_floor_out")" "$(awk '/^megabytes/ {print $2}' <<<"$jpeg_floor_out")" \
  "$(awk '/^decode_seconds/ {print $2}' <<<"$jpeg_floor_out")"
printf '  documents through command 20 in process, 8 threads (no tool start, no walk): %s ms each\n' "${documents_ms:-n/a}"
printf '  MiniDLNA rebuild scan (minidlnad -R, no thumbnails, no documents): %s s\n' "$minidlna_seconds"
if [ "$minidlna_seconds" != n/a ]; then
  for jobs in $threads_list; do
    printf '  whole -j %s / MiniDLNA: %s\n' "$jobs" \
      "$(awk -v s="${seconds[$jobs,whole]:-0}" -v m="$minidlna_seconds" 'BEGIN {printf "%.2f", s / m}')"
  done
fi
