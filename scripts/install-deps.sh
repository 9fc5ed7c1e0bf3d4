#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this machine lacks to build and
# test Velquin. Safe to run again: it installs only missing packages.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev clang-format clang-tidy
  libsqlite3-dev sqlite3 uuid-dev libxxhash-dev
  libtag1-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libexiv2-dev libmagic-dev libminizip-dev libjpeg62-turbo-dev libpugixml-dev libheif-dev libwebp-dev libtiff-dev
  libdlib-dev libdlib19.1 libopencv-objdetect-dev libopencv-imgproc-dev opencv-data
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libfmt-dev libcpp-httplib-dev
  chromium
  ffmpeg libimage-exiftool-perl sox imagemagick file libheif-examples webp
  zsh fish
  bindfs
)
if [ -n "${VELQUIN_EXTRA_PACKAGES:-}" ]; then
  read -r -a extra <<<"$VELQUIN_EXTRA_PACKAGES"
  packages+=("${extra[@]}")
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
