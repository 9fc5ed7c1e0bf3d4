#!/usr/bin/env bash
# Makes velquin-win32.zip: velquin.dll with the seven real sibling DLLs, the
# DLLs they load (FFmpeg, TagLib, Exiv2, zlib, SQLite, the C++ runtime and
# winpthreads), the magic database beside the text extractor, the public
# header, the host example (source and program) and every licence.
#   scripts/windows-package.sh                  builds what is missing first
#   BUILD_DIR=... OUT=... JOBS=... scripts/windows-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${BUILD_DIR:-build-win32-release}
out=${OUT:-$root/velquin-win32.zip}
jobs=${JOBS:-$(($(nproc) < 4 ? $(nproc) : 4))}

deps=$(JOBS=$jobs scripts/windows-deps.sh | tail -n 1)
[ -f "$deps/.complete" ] || { echo "no dependency prefix" >&2; exit 1; }
command -v zip >/dev/null || { echo "zip is missing (apt-get install zip)" >&2; exit 1; }
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVELQUIN_BUILD_TOOLS=OFF -DVELQUIN_BUILD_TESTS=OFF \
  -DVELQUIN_WIN32_DEPS="$deps" ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j "$jobs"

stage=$(mktemp -d "${TMPDIR:-/tmp}/velquin-win32.XXXXXX")
trap 'rm -rf "$stage"' EXIT
package=$stage/velquin-win32
mkdir -p "$package"/{bin,include,example,licences}
cp "$build_dir"/bin/*.dll "$build_dir/bin/magic.mgc" "$build_dir/bin/velquin_import_folder.exe" "$package/bin/"
for dll in avcodec-59 avformat-59 avutil-57 swscale-6 swresample-4 libtag libexiv2 zlib1; do
  cp "$deps/bin/$dll.dll" "$package/bin/"
done
gcc_dir=$(ls -d /usr/lib/gcc/i686-w64-mingw32/*-posix | tail -n 1)
cp "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_dw2-1.dll" /usr/i686-w64-mingw32/lib/libwinpthread-1.dll "$package/bin/"
i686-w64-mingw32-strip --strip-unneeded "$package"/bin/*.dll "$package"/bin/*.exe
cp include/velquin.h "$package/include/"
cp examples/import_folder/import_folder.c "$package/example/"
cp -r "$deps/share/licences/." "$package/licences/"
cp "$deps/versions.txt" "$package/licences/built-from.txt"
mkdir -p "$package/licences/gcc-runtime"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$package/licences/gcc-runtime/copyright" 2>/dev/null || true
cp /usr/share/doc/mingw-w64-common/copyright "$package/licences/gcc-runtime/mingw-w64-copyright" 2>/dev/null || true
cat >"$package/README.txt" <<'EOF'
Velquin for 32-bit Windows

bin/       velquin.dll, the seven sibling DLLs it loads, and the DLLs those load;
           magic.mgc must stay beside velquin_text_extractor.dll.
include/   velquin.h, the public interface.
example/   import_folder.c, a host that imports a folder and prints what it stored:
             i686-w64-mingw32-gcc -std=c99 -Iinclude example/import_folder.c bin/velquin.dll
               bin/sqlite3.dll -lshell32 -o import_folder.exe
             import_folder.exe C:\Music C:\Library
           (bin/velquin_import_folder.exe is that program, built.)
licences/  LICENSES.md lists each library, its licence and where it is; FFmpeg and
           TagLib (LGPL) are DLLs of their own that may be replaced.
EOF
rm -f "$out"
(cd "$stage" && zip -qr9 "$out" velquin-win32)
echo "$out: $(du -h "$out" | cut -f1)"
