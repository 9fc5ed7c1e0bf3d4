#!/usr/bin/env bash
# Imports the corpus on both platforms with the same host program
# (examples/import_folder: every file, then waits for the analysers) and
# compares the two libraries field by field (scripts/compare-libraries.py:
# ids, row ids and the library's own folders aside). Each side gets its own
# copy of the corpus, with the original modification times, because the
# chapter analyser writes its sidecar beside a video.
#
#   scripts/windows-corpus-compare.sh LINUX_BUILD WINDOWS_BUILD DEPS_PREFIX
#
# LINUX_BUILD holds bin/velquin_import_folder and lib/; WINDOWS_BUILD is a
# cross build with -DVELQUIN_WIN32_DEPS=DEPS_PREFIX, with its Wine prefix
# (scripts/windows-test.sh makes both). VELQUIN_CORPUS_DIR: the corpus
# (default ../shared/corpus). Exits 0 when every file's rows are the same.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux_build=$(realpath "$1")
windows_build=$(realpath "$2")
deps=$(realpath "$3")
corpus=${VELQUIN_CORPUS_DIR:-$root/../shared/corpus}
[ -d "$corpus" ] || { echo "no corpus at $corpus: skipped"; exit 0; }

# The Windows build has no face detector yet (its dependencies have no dlib
# or OpenCV): both sides compare the face tags alone.
export VELQUIN_FACE_DETECTION=off
work=$(mktemp -d "${TMPDIR:-/tmp}/velquin-corpus-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{linux-media,windows-media,linux-library,windows-library}
for folder in audio video image text; do
  for file in "$corpus/$folder"/*; do
    [ -f "$file" ] || continue
    name=$folder-$(basename "$file")
    cp -p "$file" "$work/linux-media/$name"
    cp -p "$file" "$work/windows-media/$name"
  done
done

start=$(date +%s.%N)
LD_LIBRARY_PATH=$linux_build/lib "$linux_build/bin/velquin_import_folder" \
  "$work/linux-media" "$work/linux-library" >"$work/linux.out" 2>&1
linux_time=$(echo "$(date +%s.%N) - $start" | bc)

export WINEPREFIX=${WINEPREFIX:-$windows_build/wine-prefix} WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
runtime_path=""
for dir in /usr/lib/gcc/i686-w64-mingw32/*-posix /usr/i686-w64-mingw32/lib; do runtime_path+=";Z:$dir"; done
export WINEPATH="Z:$windows_build/bin;Z:$deps/bin$runtime_path"
windows_path() { echo "Z:${1//\//\\}"; }
start=$(date +%s.%N)
LC_ALL=C.UTF-8 timeout 900 wine "$windows_build/bin/velquin_import_folder.exe" \
  "$(windows_path "$work/windows-media")" "$(windows_path "$work/windows-library")" 2>&1 |
  tr -d '\r' >"$work/windows.out"
windows_time=$(echo "$(date +%s.%N) - $start" | bc)

grep '^imported' "$work/linux.out" | sed 's/^/linux:   /'
grep '^imported' "$work/windows.out" | sed 's/^/windows: /'
printf 'import and analysis: linux %.1f s, windows under Wine %.1f s\n' "$linux_time" "$windows_time"
python3 "$root/scripts/compare-libraries.py" \
  "$work/linux-library/library.db" "$work/linux-media" "$work/linux-library/thumbnails" \
  "$work/windows-library/library.db" "$(windows_path "$work/windows-media")" \
  "$(windows_path "$work/windows-library/thumbnails")"
