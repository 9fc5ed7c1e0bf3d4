#!/usr/bin/env bash
# The main job on a fresh Debian machine: installs what is missing, builds,
# generates the sample library, imports it with the background analysis
# waited for, and shows the library's counts and one file of each kind.
#
#   scripts/demo.sh              everything in build/ (library in build/demo/)
#   BUILD_DIR=... scripts/demo.sh
#
# The demo keeps its configuration, database and thumbnails under
# $BUILD_DIR/demo (through the XDG variables), never in your own library.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_ARGS:-}
cmake --build "$build_dir" -j "$jobs"

demo=$(cd "$build_dir" && pwd)/demo
library=$demo/sample-library
rm -rf "$demo"
scripts/make-sample-library.sh "$library"
export XDG_CONFIG_HOME=$demo/config XDG_DATA_HOME=$demo/data XDG_CACHE_HOME=$demo/cache
velquin=$build_dir/bin/velquin

echo
echo "== velquin import --wait $library"
"$velquin" import --wait "$library"
echo
echo "== velquin stats"
"$velquin" stats
echo
echo "== velquin albums"
"$velquin" albums
for file in "$library/music/Velvet Tide - Harbour Lights/01 Low Water.mp3" \
            "$library/videos/lecture.mp4" "$library/photos/harbour.jpg" "$library/documents/report.pdf"; do
  echo
  echo "== velquin show $file"
  "$velquin" show "$file"
done
