#!/usr/bin/env bash
# Builds the libraries the sibling libraries need for 32-bit Windows, from
# Debian 12's source packages (the versions bookworm ships, with Debian's
# patches), with the project's mingw-w64 toolchain in its POSIX threads
# flavour, into a prefix outside the checkout. The prefix is named by a key
# of the source versions, the compilers and this script (its flags), so a
# second run with nothing changed finds it and does nothing.
#
#   scripts/windows-deps.sh                   build or reuse; prints the prefix last
#   VELQUIN_WIN32_DEPS=/some/dir scripts/windows-deps.sh   the cache folder
#   JOBS=2 scripts/windows-deps.sh            parallel jobs (default: min(4, nproc))
#   scripts/windows-deps.sh --print-prefix    the prefix this run would use, built or not
#
# What it builds (see LICENSES.md in the prefix for each one's licence):
#   zlib            Debian's libz-mingw-w64-dev (zlib1.dll)
#   expat           static, inside Exiv2
#   libjpeg-turbo   static (the siblings' JPEG decoder and thumbnail encoder)
#   utfcpp          headers only, for TagLib
#   TagLib          libtag.dll (LGPL-2.1 or MPL-1.1: a DLL of its own)
#   Exiv2           libexiv2.dll (GPL-2.0-or-later), with XMP, PNG, BMFF, video
#   FFmpeg          avformat/avcodec/avutil/swscale/swresample DLLs (LGPL-2.1,
#                   never linked statically), with only the demuxers,
#                   decoders and parsers that the extractors and analysers use
#   TRE             static POSIX regex for libmagic
#   libmagic        static, inside the text extractor; magic.mgc compiled
#                   from the same source
#   pugixml         static
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(($(nproc) < 4 ? $(nproc) : 4))}
cache=${VELQUIN_WIN32_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/velquin-win32-deps}
triplet=i686-w64-mingw32
packages=(zlib expat libjpeg-turbo utfcpp taglib exiv2 ffmpeg tre file pugixml)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
need=(dpkg-dev g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
      mingw-w64-i686-dev libz-mingw-w64-dev cmake ninja-build nasm make pkg-config file
      autoconf automake libtool)
missing=()
for package in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- Debian's source index, in a state of its own ----------------------------
# Its own sources file, lists and cache: the machine's apt state is left as it is.
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$cache/src"
cat >"$apt_dir/sources.list" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1
             -o APT::Sandbox::User=root)
if [ -z "$(find "$apt_dir/lists" -name '*Sources*' -mmin -1440 2>/dev/null | head -n 1)" ]; then
  apt-get -qq "${apt_options[@]}" update
fi
declare -A version
for package in "${packages[@]}"; do
  version[$package]=$(apt-cache "${apt_options[@]}" showsrc "$package" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -V | tail -n 1)
  [ -n "${version[$package]}" ] || { echo "no source package $package in bookworm" >&2; exit 1; }
done

# --- the key ------------------------------------------------------------------
key_text=$(
  for package in "${packages[@]}"; do echo "$package ${version[$package]}"; done
  ${triplet}-gcc-posix --version | head -n 1
  dpkg-query -W -f='${Version}\n' libz-mingw-w64-dev mingw-w64-i686-dev
  cat "$0"
)
key=$(printf '%s' "$key_text" | sha256sum | cut -c 1-16)
prefix=$cache/$key
if [ "${1:-}" = "--print-prefix" ]; then echo "$prefix"; exit 0; fi
if [ -f "$prefix/.complete" ]; then
  echo "reusing $prefix"
  echo "$prefix"
  exit 0
fi

# --- sources --------------------------------------------------------------------
# apt-get source unpacks with Debian's patches applied; each into a folder
# named by its version, so two versions never mix.
declare -A source_dir
for package in "${packages[@]}"; do
  [ "$package" = zlib ] && continue
  upstream=${version[$package]#*:}
  upstream=${upstream%-*}
  upstream=${upstream%+dfsg*}
  folder=$cache/src/${package}_${version[$package]//:/_}
  if [ ! -f "$folder/.unpacked" ]; then
    rm -rf "$folder" && mkdir -p "$folder"
    (cd "$folder" && apt-get -qq "${apt_options[@]}" source "$package=${version[$package]}" >/dev/null 2>&1)
    touch "$folder/.unpacked"
  fi
  source_dir[$package]=$(find "$folder" -mindepth 1 -maxdepth 1 -type d | head -n 1)
done

work=$cache/build-$key
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"/{bin,lib,include,share/licences}
log_dir=$work/logs
mkdir -p "$log_dir"
started=$(date +%s)
step() {  # step NAME COMMAND...: runs one build step, its output in a log of its own
  local name=$1
  shift
  local begin
  begin=$(date +%s)
  if ! "$@" >"$log_dir/$name.log" 2>&1; then
    echo "$name failed; the last lines of $log_dir/$name.log:" >&2
    tail -n 30 "$log_dir/$name.log" >&2
    exit 1
  fi
  echo "$name: $(($(date +%s) - begin)) s"
}

# SSE2 arithmetic like the x86-64 build, not the x87 unit's wider registers:
# the same input gives the same floating-point results on both platforms.
common_flags="-O2 -msse2 -mfpmath=sse"
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:/usr/$triplet/lib/pkgconfig
export PKG_CONFIG_PATH=
toolchain=$root/cmake/toolchain-mingw-i686.cmake
cmake_common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
              -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
              -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/$triplet"
              "-DCMAKE_C_FLAGS=$common_flags" "-DCMAKE_CXX_FLAGS=$common_flags"
              -DCMAKE_CROSSCOMPILING_EMULATOR=)
cmake_package() {  # cmake_package SOURCE BUILD ARGS...
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" "${cmake_common[@]}" "$@" &&
    cmake --build "$build" -j "$jobs" && cmake --install "$build"
}
# zlib: Debian's own Windows build.
cp /usr/$triplet/lib/zlib1.dll "$prefix/bin/"
mkdir -p "$prefix/share/licences/zlib"
sed -n '/Copyright (C)/,/altered from any source distribution/p' /usr/$triplet/include/zlib.h \
  >"$prefix/share/licences/zlib/LICENSE"

s=${source_dir[expat]}
# Debian's security patches test XML_DTD (and XML_GE) for the value 1, which
# the CMake configuration defines empty: given its value after configuring.
expat_build() {
  cmake -S "$s/expat" -B "$work/expat" "${cmake_common[@]}" -DBUILD_SHARED_LIBS=OFF \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DCMAKE_INSTALL_LIBDIR=lib &&
    sed -i 's/^#define XML_DTD *$/#define XML_DTD 1/; s/^#define XML_GE *$/#define XML_GE 1/' \
      "$work/expat/expat_config.h" &&
    cmake --build "$work/expat" -j "$jobs" && cmake --install "$work/expat"
}
step expat expat_build
mkdir -p "$prefix/share/licences/expat" && cp "$s/expat/COPYING" "$prefix/share/licences/expat/"

s=${source_dir[libjpeg-turbo]}
step libjpeg-turbo cmake_package "$s" "$work/libjpeg-turbo" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
  -DWITH_TURBOJPEG=OFF -DWITH_SIMD=1 -DCMAKE_SYSTEM_PROCESSOR=i686 -DCMAKE_INSTALL_LIBDIR="$prefix/lib"
mkdir -p "$prefix/share/licences/libjpeg-turbo" && cp "$s/LICENSE.md" "$s/README.ijg" "$prefix/share/licences/libjpeg-turbo/"

s=${source_dir[pugixml]}
step pugixml cmake_package "$s" "$work/pugixml" -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_LIBDIR=lib
mkdir -p "$prefix/share/licences/pugixml" && cp "$s/LICENSE.md" "$prefix/share/licences/pugixml/"

s=${source_dir[taglib]}
# Debian's TagLib takes the UTF-8 headers from its utfcpp package (header only).
step taglib cmake_package "$s" "$work/taglib" "-DCMAKE_CXX_FLAGS=$common_flags -I${source_dir[utfcpp]}/source" \
  -DBUILD_SHARED_LIBS=ON -DWITH_ASF=ON -DWITH_MP4=ON \
  -DWITH_ZLIB=ON -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF -DBUILD_BINDINGS=OFF -DCMAKE_INSTALL_LIBDIR=lib
mkdir -p "$prefix/share/licences/taglib" && cp "$s/COPYING.LGPL" "$s/COPYING.MPL" "$prefix/share/licences/taglib/"
mkdir -p "$prefix/share/licences/utfcpp" && cp "${source_dir[utfcpp]}/LICENSE" "$prefix/share/licences/utfcpp/"

s=${source_dir[exiv2]}
# Debian's options (BMFF, video, web-ready), without the translations.
step exiv2 cmake_package "$s" "$work/exiv2" -DBUILD_SHARED_LIBS=ON -DEXIV2_ENABLE_XMP=ON \
  -DEXIV2_ENABLE_PNG=ON -DEXIV2_ENABLE_BMFF=ON -DEXIV2_ENABLE_VIDEO=ON -DEXIV2_ENABLE_WEBREADY=ON \
  -DEXIV2_ENABLE_CURL=OFF -DEXIV2_ENABLE_NLS=OFF -DEXIV2_ENABLE_WIN_UNICODE=OFF \
  -DEXIV2_BUILD_SAMPLES=OFF -DEXIV2_BUILD_EXIV2_COMMAND=OFF -DEXIV2_BUILD_UNIT_TESTS=OFF \
  -DEXIV2_ENABLE_DYNAMIC_RUNTIME=ON -DEXIV2_TEAM_WARNINGS_AS_ERRORS=OFF \
  -DEXPAT_LIBRARY="$prefix/lib/libexpat.a" -DEXPAT_INCLUDE_DIR="$prefix/include" \
  "-DCMAKE_CXX_FLAGS=$common_flags -DXML_STATIC" "-DCMAKE_C_FLAGS=$common_flags -DXML_STATIC" \
  -DCMAKE_INSTALL_LIBDIR=lib
mkdir -p "$prefix/share/licences/exiv2" && cp "$s/COPYING" "$prefix/share/licences/exiv2/"

# FFmpeg: what the video extractor (container facts, thumbnails, chapter key
# frames), the image extractor and analyser (pictures libjpeg does not read),
# the chapter analyser (frames) and the mood analyser (audio) open. No
# filters: the siblings scale with swscale and resample with swresample.
ffmpeg_demuxers=(mov matroska avi asf flv mpegts mpegps mpegvideo dv ogg mp3 aac ac3 eac3 flac wav w64
  aiff ape wv tta tak mpc mpc8 dsf iff shn caf amr h264 hevc m4v ivf rm nut gif image2
  image_bmp_pipe image_png_pipe image_jpeg_pipe image_tiff_pipe image_webp_pipe image_psd_pipe
  image_j2k_pipe image_pam_pipe image_ppm_pipe image_pgm_pipe image_dpx_pipe image_exr_pipe
  image_qoi_pipe image_sgi_pipe image_xbm_pipe image_pcx_pipe image_gif_pipe)
ffmpeg_decoders=(h264 hevc mpeg4 msmpeg4v1 msmpeg4v2 msmpeg4v3 wmv1 wmv2 wmv3 vc1 mpeg1video mpeg2video
  mjpeg mjpegb vp3 vp6 vp6a vp6f vp8 vp9 theora dvvideo flv h263 h263p prores rawvideo indeo3 indeo4
  indeo5 cinepak msvideo1 huffyuv ffv1 svq1 svq3 rv10 rv20 rv30 rv40
  mp1 mp2 mp3 mp1float mp2float mp3float aac aac_latm ac3 eac3 flac vorbis opus alac wmav1 wmav2
  wmapro wmalossless ape wavpack tta tak mpc7 mpc8 dsd_lsbf dsd_msbf dsd_lsbf_planar dsd_msbf_planar
  shorten amrnb amrwb truehd mlp dca cook atrac3 ra_144 ra_288 gsm gsm_ms adpcm_ima_wav adpcm_ms
  pcm_s8 pcm_u8 pcm_s16le pcm_s16be pcm_u16le pcm_u16be pcm_s24le pcm_s24be pcm_s32le pcm_s32be
  pcm_f32le pcm_f32be pcm_f64le pcm_f64be pcm_alaw pcm_mulaw pcm_s16le_planar pcm_s24daud
  png apng gif bmp tiff webp psd jpeg2000 jpegls pam ppm pgm pgmyuv pbm pcx sgi targa qoi dpx exr
  xbm xwd)
ffmpeg_parsers=(h264 hevc mpeg4video mpegvideo mpegaudio aac aac_latm ac3 flac vorbis opus vp3 vp8 vp9
  mjpeg png gif bmp webp dvbsub dca mlp dvd_nav vc1 h263 tak)
join() { local IFS=,; echo "$*"; }
s=${source_dir[ffmpeg]}
ffmpeg_configure() {
  mkdir -p "$work/ffmpeg" && cd "$work/ffmpeg" &&
    "$s/configure" --prefix="$prefix" --target-os=mingw32 --arch=x86 --cpu=i686 \
      --cross-prefix=$triplet- --cc=$triplet-gcc-posix --cxx=$triplet-g++-posix \
      --pkg-config=pkg-config --enable-cross-compile --enable-shared --disable-static \
      --disable-programs --disable-doc --disable-debug --disable-autodetect --disable-network \
      --disable-everything --disable-avdevice --disable-avfilter --disable-postproc \
      --enable-zlib --enable-protocol=file --enable-w32threads --disable-pthreads \
      --enable-demuxer="$(join "${ffmpeg_demuxers[@]}")" \
      --enable-decoder="$(join "${ffmpeg_decoders[@]}")" \
      --enable-parser="$(join "${ffmpeg_parsers[@]}")" \
      --extra-cflags="$common_flags"
}
step ffmpeg-configure ffmpeg_configure
step ffmpeg-build make -C "$work/ffmpeg" -j "$jobs"
step ffmpeg-install make -C "$work/ffmpeg" install
mkdir -p "$prefix/share/licences/ffmpeg"
cp "$s/COPYING.LGPLv2.1" "$s/LICENSE.md" "$prefix/share/licences/ffmpeg/"
cp "$work/ffmpeg/ffbuild/config.sh" "$prefix/share/licences/ffmpeg/configuration.txt" 2>/dev/null ||
  grep -m1 FFMPEG_CONFIGURATION "$work/ffmpeg/config.h" >"$prefix/share/licences/ffmpeg/configuration.txt"

# TRE: the POSIX regex libmagic needs; Windows has none. Installed as a
# static library with a <regex.h> of its own for libmagic's build only.
s=${source_dir[tre]}
tre_build() {
  cp -a "$s" "$work/tre-src" && cd "$work/tre-src" &&
    { [ -x configure ] || autoreconf -fi; } &&
    ./configure --host=$triplet --prefix="$work/tre" --disable-shared --enable-static --disable-nls \
      --disable-agrep --disable-approx CC=$triplet-gcc-posix CFLAGS="$common_flags" &&
    make -j "$jobs" && make install
}
step tre tre_build
# file's configure asks MinGW builds for libgnurx's regexec: a library of
# that name with the POSIX names calling TRE's, and a <regex.h> that gives
# libmagic's sources TRE's own.
mkdir -p "$work/tre/include-regex"
echo '#include <tre/regex.h>' >"$work/tre/include-regex/regex.h"
cat >"$work/tre/gnurx.c" <<'EOF_C'
#include <tre/tre.h>
#undef regcomp
#undef regexec
#undef regerror
#undef regfree
int regcomp(regex_t *preg, const char *regex, int cflags) { return tre_regcomp(preg, regex, cflags); }
int regexec(const regex_t *preg, const char *string, size_t nmatch, regmatch_t pmatch[], int eflags) {
  return tre_regexec(preg, string, nmatch, pmatch, eflags);
}
size_t regerror(int errcode, const regex_t *preg, char *errbuf, size_t errbuf_size) {
  return tre_regerror(errcode, preg, errbuf, errbuf_size);
}
void regfree(regex_t *preg) { tre_regfree(preg); }
EOF_C
step gnurx sh -c "$triplet-gcc-posix $common_flags -I'$work/tre/include' -c '$work/tre/gnurx.c' -o '$work/tre/gnurx.o' &&
  $triplet-ar rcs '$work/tre/lib/libgnurx.a' '$work/tre/gnurx.o'"
mkdir -p "$prefix/share/licences/tre" && cp "$s/LICENSE" "$prefix/share/licences/tre/"

# libmagic: a static library (libtool makes no DLL that links a static TRE),
# inside the text extractor's DLL; its database compiled by this machine's
# file(1), which is the same version (a cross build cannot run its own).
s=${source_dir[file]}
file_build() {
  cp -a "$s" "$work/file-src" && cd "$work/file-src" &&
    { [ -x configure ] || autoreconf -fi; } &&
    ./configure --host=$triplet --prefix="$prefix" --disable-shared --enable-static \
      --disable-zlib --disable-bzlib --disable-xzlib --disable-zstdlib --disable-lzlib \
      --disable-libseccomp CC=$triplet-gcc-posix CFLAGS="$common_flags -I$work/tre/include-regex -I$work/tre/include" \
      LDFLAGS="-L$work/tre/lib" LIBS="-ltre" &&
    make -C src magic.h && make -C src -j "$jobs" libmagic.la && make -C src install-libLTLIBRARIES &&
    cp src/magic.h "$prefix/include/" && cp "$work/tre/lib/libtre.a" "$prefix/lib/" &&
    printf '%s\n' '#include <fcntl.h>' '#include <io.h>' \
      '/* What libmagic calls pipe() (its decompressors, disabled here) is the C runtime'"'"'s _pipe. */' \
      'int pipe(int fds[2]) { return _pipe(fds, 4096, _O_BINARY); }' >"$work/pipe.c" &&
    $triplet-gcc-posix $common_flags -c "$work/pipe.c" -o "$work/pipe.o" &&
    $triplet-ar rs "$prefix/lib/libmagic.a" "$work/pipe.o"
}
step libmagic file_build
mkdir -p "$prefix/share/misc"
step magic-database sh -c "cd '$work' && file -C -m '$s/magic/Magdir' && mv Magdir.mgc '$prefix/share/misc/magic.mgc'"
mkdir -p "$prefix/lib/pkgconfig"
cat >"$prefix/lib/pkgconfig/libmagic.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: libmagic
Description: Magic number recognition library
Version: ${version[file]#*:}
Libs: -L\${libdir} -lmagic -ltre -lshlwapi
Cflags: -I\${includedir}
EOF
mkdir -p "$prefix/share/licences/file" && cp "$s/COPYING" "$prefix/share/licences/file/"

# The record of what is in the prefix: versions, licences, LGPL notice.
{
  echo "# Libraries of the Velquin sibling DLLs for 32-bit Windows"
  echo
  echo "Built by scripts/windows-deps.sh from Debian 12 (bookworm) source packages with"
  echo "$(${triplet}-gcc-posix --version | head -n 1), flags: $common_flags."
  echo
  echo "| package | Debian version | licence | in the archive as |"
  echo "|---|---|---|---|"
  echo "| zlib | $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev) (libz-mingw-w64-dev) | Zlib | zlib1.dll |"
  echo "| expat | ${version[expat]} | MIT | inside libexiv2.dll |"
  echo "| libjpeg-turbo | ${version[libjpeg-turbo]} | IJG, BSD-3-Clause, Zlib | inside the sibling DLLs |"
  echo "| pugixml | ${version[pugixml]} | MIT | inside velquin_audio_extractor.dll |"
  echo "| utfcpp | ${version[utfcpp]} | BSL-1.0 | inside libtag.dll (headers) |"
  echo "| TagLib | ${version[taglib]} | LGPL-2.1 or MPL-1.1 | libtag.dll |"
  echo "| Exiv2 | ${version[exiv2]} | GPL-2.0-or-later | libexiv2.dll |"
  echo "| FFmpeg | ${version[ffmpeg]} | LGPL-2.1-or-later | avformat-59.dll, avcodec-59.dll, avutil-57.dll, swscale-6.dll, swresample-4.dll |"
  echo "| TRE | ${version[tre]} | BSD-2-Clause | inside velquin_text_extractor.dll |"
  echo "| libmagic (file) | ${version[file]} | BSD-2-Clause | inside velquin_text_extractor.dll; magic.mgc |"
  echo
  echo "The LGPL libraries (TagLib, FFmpeg) are separate DLLs, loaded at run time, and may"
  echo "be replaced by the user with other builds of the same interface. Their sources are"
  echo "Debian's source packages of the versions above (apt-get source NAME=VERSION);"
  echo "FFmpeg's configuration is in licences/ffmpeg/configuration.txt. Exiv2 is GPL:"
  echo "a program that ships libexiv2.dll is bound by the GPL's terms."
} >"$prefix/share/licences/LICENSES.md"
printf '%s\n' "$key_text" | head -n $((${#packages[@]} + 3)) >"$prefix/versions.txt"
rm -rf "$work"
touch "$prefix/.complete"
echo "built in $(($(date +%s) - started)) s"
echo "$prefix"
