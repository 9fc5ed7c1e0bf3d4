#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
#   scripts/test.sh              release build in build/
#   BUILD_DIR=... SANITIZE=address,undefined scripts/test.sh   a sanitizer build
#   TEST_LABELS='framework|analysis' scripts/test.sh           a subset of the test folders
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DVELQUIN_SANITIZE="${SANITIZE:-}" ${CMAKE_ARGS:-}
cmake --build "$build_dir" -j "$jobs"
label_args=()
[ -z "${TEST_LABELS:-}" ] || label_args=(-L "$TEST_LABELS")
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "${label_args[@]}"
