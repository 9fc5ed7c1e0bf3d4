#!/usr/bin/env bash
# Cross-builds Velquin for 32-bit Windows with mingw-w64 (POSIX threads) and
# runs the framework's test programs, with their fake sibling DLLs, under Wine.
# Installs what is missing first; safe to run again (everything it made is
# reused from the build directory).
#   scripts/windows-test.sh                 build in build-win32/, run every program
#   BUILD_DIR=... JOBS=4 scripts/windows-test.sh
#   CMAKE_ARGS=-DVELQUIN_WERROR=ON scripts/windows-test.sh   more options for the cross build
#   WIN32_DEPS=/prefix scripts/windows-test.sh   the real siblings, built against the prefix of
#                                               scripts/windows-deps.sh (default: its prefix when
#                                               that is built; WIN32_DEPS=none: the stubs)
#   LINUX_BUILD=build scripts/windows-test.sh    with the real siblings, also compares the corpus
#                                               imported there and under Wine (default: build/)
# Each program prints its own GoogleTest summary; the last line adds them up.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${BUILD_DIR:-build-win32}
jobs=${JOBS:-$(nproc)}
program_timeout=${PROGRAM_TIMEOUT:-900}

# --- packages -----------------------------------------------------------------
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
packages=(cmake ninja-build googletest g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
          binutils-mingw-w64-i686 mingw-w64-i686-dev wine wine32)
command -v npm >/dev/null || packages+=(npm)  # fetches the SQLite amalgamation
updated=false
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  "${sudo_cmd[@]}" apt-get update -qq
  updated=true
fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $updated || "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- build ----------------------------------------------------------------------
toolchain=$root/cmake/toolchain-mingw-i686.cmake
gtest_prefix=$root/$build_dir/_deps/googletest
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "building GoogleTest for the target from /usr/src/googletest"
  cmake -S /usr/src/googletest -B "$build_dir/_deps/googletest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest_prefix" >/dev/null
  cmake --build "$build_dir/_deps/googletest-build" -j "$jobs" >/dev/null
  cmake --install "$build_dir/_deps/googletest-build" >/dev/null
fi
win32_deps=${WIN32_DEPS:-}
if [ -z "$win32_deps" ]; then
  candidate=$(scripts/windows-deps.sh --print-prefix 2>/dev/null || true)
  [ -n "$candidate" ] && [ -f "$candidate/.complete" ] && win32_deps=$candidate
fi
[ "$win32_deps" = none ] && win32_deps=""
if [ -n "$win32_deps" ]; then
  echo "real sibling libraries against $win32_deps"
else
  echo "stub sibling libraries (no prefix of scripts/windows-deps.sh)"
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DVELQUIN_BUILD_TOOLS=OFF -DVELQUIN_BUILD_TESTS=ON \
  -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" -DVELQUIN_WIN32_DEPS="$win32_deps" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j "$jobs"

# --- Wine -----------------------------------------------------------------------
export WINEPREFIX=$root/$build_dir/wine-prefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko install prompts
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix"
  timeout 300 env LC_ALL=C.UTF-8 wineboot --init >/dev/null 2>&1 || true
fi
# One wine server for every program: left to itself it quits a few seconds
# after the last program ends, and the next program's client can meet it on
# its way out ("wine client error: recvmsg: Connection reset by peer"), which
# ends that program before its first test. Its system processes are started
# here, on descriptors of no program's pipe: they live as long as the server.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT
timeout 300 env LC_ALL=C.UTF-8 wineboot </dev/null >/dev/null 2>&1 || true
runtime_path=""
[ -z "$win32_deps" ] || runtime_path=";Z:$win32_deps/bin"  # FFmpeg's, TagLib's, Exiv2's DLLs
for dir in /usr/lib/gcc/i686-w64-mingw32/*-posix /usr/i686-w64-mingw32/lib; do
  runtime_path+=";Z:$dir"
done

passed=0
failed=0
results=()

# The export table as the binutils of the target read it: the nine plain names.
exports=$(i686-w64-mingw32-objdump -p "$build_dir/bin/velquin.dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | tail -n +2 | awk 'NF == 3 { print $3 }' | sort | tr '\n' ' ')
expected="GetSupportedMediaTypes VelquinAPI VelquinExeQuery VelquinExeQueryRet VelquinGetDBInst VelquinInit VelquinRead VelquinTerminate VelquinUpdate "
if [ "$exports" = "$expected" ]; then
  passed=$((passed + 1)); results+=("velquin.dll export table (objdump): the nine plain names")
else
  failed=$((failed + 1)); results+=("velquin.dll export table (objdump): FAILED: $exports")
fi

# Cases of the Linux suite that are about Linux itself; each has a reason.
declare -A excluded
# The thread count is read from /proc, which shows Wine's own threads; nm on
# an ELF file (ExportTable.* in the win32 program checks the DLL); a backslash
# is a file-name character on Linux only (HostPaths.DatabasePathsWrittenWithBackslashes
# is the Windows form); the expected name joined with '/'; Windows drops the
# trailing blanks of file names.
excluded[framework]="Lifecycle.TerminationJoinsTheThreadsBeforeEndingTheExtractors:Lifecycle.InitialisingTwiceEndsTheFirstFramework"
excluded[framework]+=":Symbols.TheLibraryExportsExactlyTheNineFunctions"
excluded[framework]+=":DatabaseFile.DirectoryPartEndsAtTheLastSeparatorOfEitherKind"
excluded[framework]+=":DatabaseFile.DefaultNameInTheCurrentDirectoryIsCreatedOnceAndReused:ConfigurationFile.KeysAndValues"
# File names with a newline, and a file made unreadable with chmod: neither exists on Windows.
excluded[store]="Sweep.VanishedFilesLoseTheirEntriesPresentOnesKeepThem:Freshness.AnUnchangedFileIsNotImportedAgain"
excluded[store]+=":Sweep.AnUnreadableFileCountsAsVanished"
# Makes its non-ASCII file with narrow calls (HostPaths.NonAsciiPathsKeepTheirFormOnEveryRoad is the
# Windows form).
excluded[analysis]="Workers.EachAnalyserGetsItsPathFormAndPresetValues"

log_dir=$build_dir/test-logs
mkdir -p "$log_dir"
for folder in framework units store import records analysis win32 win32_media; do
  program=$build_dir/tests/velquin_${folder}_tests.exe
  [ -f "$program" ] || continue
  if [ "$folder" = win32_media ]; then  # the real siblings, not the fakes
    export WINEPATH="Z:$root/$build_dir/bin$runtime_path"
  else
    export WINEPATH="Z:$root/$build_dir/tests/fakes/lib;Z:$root/$build_dir/bin$runtime_path"
  fi
  filter=()
  [ -z "${excluded[$folder]:-}" ] || filter=("--gtest_filter=-${excluded[$folder]}")
  log=$log_dir/$folder.log
  echo "--- velquin_${folder}_tests under Wine"
  status=0
  # A UTF-8 locale lets Wine name files with any character; Wine's system is
  # then English, with Windows-1252 as the ANSI code page, which the code-page
  # tests are written for. Its console writes CRLF.
  (cd "$build_dir/tests" &&
    timeout "$program_timeout" env LC_ALL=C.UTF-8 wine "./velquin_${folder}_tests.exe" "${filter[@]}") 2>&1 |
    tr -d '\r' >"$log" || status=$?
  grep -E '^\[==========\] .* ran\.|^\[  (PASSED|FAILED) +\]|^\[  SKIPPED \]' "$log" | grep -v ' ms)$' || true
  ok=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p' "$log" | tail -n 1)
  bad=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below:$/\1/p' "$log" | tail -n 1)
  ok=${ok:-0}
  bad=${bad:-0}
  if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then
    bad=1  # ended without its summary: crashed or timed out
    echo "velquin_${folder}_tests ended with status $status before its summary (log: $log)"
  fi
  passed=$((passed + ok))
  failed=$((failed + bad))
  results+=("velquin_${folder}_tests: $ok passed, $bad failed")
done

# The corpus imported on Linux and under Wine: every file's rows the same.
linux_build=${LINUX_BUILD:-build}
if [ -n "$win32_deps" ] && [ -x "$linux_build/bin/velquin_import_folder" ]; then
  echo "--- the corpus on Linux and under Wine"
  log=$log_dir/corpus-compare.log
  if scripts/windows-corpus-compare.sh "$linux_build" "$build_dir" "$win32_deps" >"$log" 2>&1; then
    # Without the corpus beside the checkout the comparison says it skipped.
    summary=$(grep -E '^(files with the same rows|no corpus)' "$log" || true)
    passed=$((passed + 1))
    results+=("corpus on both platforms: $summary")
  else
    summary=$(grep '^files with the same rows' "$log" || true)
    failed=$((failed + 1))
    results+=("corpus on both platforms: FAILED: $summary (log: $log)")
  fi
  grep -E '^(import and analysis|linux|windows|files with)' "$log" || true
fi
wineserver -k 2>/dev/null || true

echo
printf '%s\n' "${results[@]}"
echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
