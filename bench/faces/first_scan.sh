#!/usr/bin/env bash
# The tool's first scan of a generated library (make-corpus.sh, SEED=42) with
# face detection deferred, off and at import (`velquin import --no-wait`, a
# new library each run, page cache warm), then the background analysis of
# the deferred run (`velquin analyse`), which stores the faces with the
# colour and composition. Medians of RUNS runs.
# Usage: LIBRARY=/tmp/velq-corpus [RUNS=3] [VELQUIN=build/bin/velquin] bench/faces/first_scan.sh
set -euo pipefail
LIBRARY=${LIBRARY:?set LIBRARY to a library made by make-corpus.sh}
RUNS=${RUNS:-3}
VELQUIN=${VELQUIN:-build/bin/velquin}
work=$(mktemp -d /tmp/velquin-faces-scan-XXXXXX)
trap 'rm -rf "$work"' EXIT
find "$LIBRARY" -type f -exec cat {} + >/dev/null  # warm the page cache

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

scan() {  # setting -> seconds of one first scan, in a new library
  local dir="$work/$1-$RANDOM"
  mkdir -p "$dir/thumbs"
  printf 'DB_PATH=%s/library.db\nTHUMBNAIL_PATH=%s/thumbs\nFACE_DETECTION=%s\n' "$dir" "$dir" "$1" >"$dir/velquin.conf"
  local start end
  start=$(date +%s.%N)
  "$VELQUIN" --config "$dir/velquin.conf" import --no-wait "$LIBRARY" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
  rm -rf "$dir"
}

# The settings take turns, so that a change in the machine's load falls on
# all of them alike.
for _ in $(seq "$RUNS"); do
  for setting in deferred off import; do scan "$setting" >>"$work/times-$setting"; done
done
for setting in deferred off import; do
  echo "first scan, detection $setting: $(median <"$work/times-$setting") s (runs: $(tr '\n' ' ' <"$work/times-$setting"))"
done

# The background analysis of the photos alone (their colour, composition
# and faces), scanned with detection deferred.
dir="$work/photos"
mkdir -p "$dir/thumbs"
printf 'DB_PATH=%s/library.db\nTHUMBNAIL_PATH=%s/thumbs\nFACE_DETECTION=deferred\n' "$dir" "$dir" >"$dir/velquin.conf"
"$VELQUIN" --config "$dir/velquin.conf" import --no-wait "$LIBRARY/photos" >/dev/null 2>&1
start=$(date +%s.%N)
"$VELQUIN" --config "$dir/velquin.conf" analyse >/dev/null 2>&1 || true
end=$(date +%s.%N)
photos=$(sqlite3 "$dir/library.db" "SELECT count(*) FROM Images;")
faces=$(sqlite3 "$dir/library.db" "SELECT count(*) FROM Faces;")
seconds=$(echo "$end - $start" | bc)
echo "background analysis (deferred): $photos photos, $faces faces, ${seconds} s, $(echo "scale=1; $photos / $seconds" | bc) photos/s"
