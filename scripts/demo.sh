#!/usr/bin/env bash
# The main job on a fresh Debian machine: installs what is missing, builds
# the tool and the sibling libraries, generates a sample library, imports it
# and shows what the library holds.
#
#   scripts/demo.sh              builds in build/ (library in build/demo/)
#   BUILD_DIR=... scripts/demo.sh
#
# Build output goes to $BUILD_DIR/demo-build.log, named if a step fails. The
# demo keeps its configuration, database and thumbnails under
# $BUILD_DIR/demo, never in your own library.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
mkdir -p "$build_dir"
log=$(cd "$build_dir" && pwd)/demo-build.log
: >"$log"
quietly() {
  local what=$1
  shift
  echo "$what ..."
  if ! "$@" >>"$log" 2>&1; then
    echo "demo: $what failed; the last lines of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}

quietly "installing missing packages" scripts/install-deps.sh
quietly "configuring" cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_ARGS:-}
# The tool and the libraries it loads; nothing of the tests or benchmarks.
quietly "building the tool" cmake --build "$build_dir" -j "$jobs" --target velquin_tool velquin_tool_docs \
  velquin_audio_extractor velquin_video_extractor velquin_image_extractor velquin_text_extractor \
  velquin_chapter_analyser velquin_mood_analyser velquin_image_analyser

demo=$(cd "$build_dir" && pwd)/demo
library=$demo/sample-library
rm -rf "$demo"
quietly "generating the sample library" scripts/make-sample-library.sh "$library"
export XDG_CONFIG_HOME=$demo/config XDG_DATA_HOME=$demo/data XDG_CACHE_HOME=$demo/cache
velquin=$(cd "$build_dir" && pwd)/bin/velquin
config=$XDG_CONFIG_HOME/velquin/velquin.conf

show() {
  echo
  echo "\$ velquin $*"
  "$velquin" "$@"
}
show import "$library"
show stats
show ls -a
show ls kind:image -s date -f '$name  $date  colour $color'
show show "$library/music/Velvet Tide - Harbour Lights/01 Low Water.mp3"

echo
echo "The tool:    $velquin (its manual: man $(cd "$build_dir" && pwd)/share/man/man1/velquin.1)"
echo "The library: give --config $config to any command"
echo "Try next:    $velquin --config $config ls artist:tide -s year -f '\$artist - \$title (\$year)'"
