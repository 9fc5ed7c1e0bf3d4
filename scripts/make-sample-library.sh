#!/usr/bin/env bash
# Generates a small sample media library with Debian's ffmpeg, sox,
# imagemagick and exiftool:
#   music/      albums of tagged tracks with cover art (MP3, one album FLAC)
#   photos/     JPEG photos with EXIF and GPS data, one PNG
#   videos/     short videos with scene cuts and chapters (MP4, one MKV)
#   documents/  a text file and a PDF
#
#   scripts/make-sample-library.sh [--tiny] OUT_DIR
#
# --tiny makes the handful of files the tests use (one album of two tracks,
# one photo, one video, two documents). The files are reproducible: ffmpeg
# runs bit-exact and single-threaded, and imagemagick's plasma is seeded.
set -euo pipefail

tiny=0
if [ "${1:-}" = "--tiny" ]; then
  tiny=1
  shift
fi
if [ $# -ne 1 ]; then
  echo "usage: $0 [--tiny] OUT_DIR" >&2
  exit 2
fi
out=$1
for tool in ffmpeg sox convert exiftool; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

mkdir -p "$out"/music "$out"/photos "$out"/videos "$out"/documents
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff=(ffmpeg -nostdin -hide_banner -loglevel error -y -filter_threads 1 -threads 1)
bitexact=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact)

# ---- music ---------------------------------------------------------------
# album: artist|album|year|genre|format|seed|titles separated by ';'
albums=("Velvet Tide|Harbour Lights|2019|Ambient|mp3|11|Low Water;Lantern;Salt Air")
if [ $tiny -eq 0 ]; then
  albums+=("The Quiet Engines|Signal Path|2021|Electronic|mp3|23|Carrier;Static Bloom;Relay")
  albums+=("Mara Quint|Field Notes|2016|Folk|flac|37|Morning Road;Thistle;Long Field")
fi
seconds=3
[ $tiny -eq 1 ] && seconds=2

for entry in "${albums[@]}"; do
  IFS='|' read -r artist album year genre format seed titles <<<"$entry"
  IFS=';' read -r -a tracks <<<"$titles"
  [ $tiny -eq 1 ] && tracks=("${tracks[@]:0:2}")
  dir="$out/music/$artist - $album"
  mkdir -p "$dir"
  cover="$work/cover-$seed.jpg"
  convert -size 240x240 -seed "$seed" plasma:steelblue-gold -quality 85 "$cover"
  count=${#tracks[@]}
  for i in "${!tracks[@]}"; do
    n=$((i + 1))
    title=${tracks[$i]}
    wav="$work/track.wav"
    # Two tones and a little noise, different for every track.
    base=$((220 + 55 * ((seed + n * 7) % 9)))
    sox -n -r 22050 -c 2 "$wav" synth "$seconds" sine "$base" sine "$((base * 3 / 2))" \
      synth "$seconds" pinknoise mix tremolo "$((2 + n))" 40 fade 0.1 "$seconds" 0.3 vol 0.6
    file="$dir/$(printf '%02d' "$n") $title.$format"
    codec=(-c:a libmp3lame -b:a 96k -id3v2_version 3)
    [ "$format" = flac ] && codec=(-c:a flac)
    "${ff[@]}" -i "$wav" -i "$cover" -map 0:a -map 1:v "${codec[@]}" -c:v copy -disposition:v attached_pic \
      -metadata:s:v title="Album cover" -metadata:s:v comment="Cover (front)" \
      -metadata title="$title" -metadata artist="$artist" -metadata album_artist="$artist" \
      -metadata album="$album" -metadata track="$n/$count" -metadata genre="$genre" -metadata date="$year" \
      "${bitexact[@]}" "$file"
  done
done

# ---- photos --------------------------------------------------------------
# photo: name|seed|colours|date|latitude|longitude|description
photos=("harbour|5|navy-orange|2023:05:01 09:12:30|43.2965|5.3698|Boats at dawn")
if [ $tiny -eq 0 ]; then
  photos+=("market|8|red-yellow|2023:05:02 11:40:02|48.8566|2.3522|Saturday market")
  photos+=("ridge|13|forestgreen-white|2023:06:18 16:05:47|46.5580|7.8350|Ridge above the valley")
  photos+=("dunes|21|tan-skyblue|2023:08:09 19:31:10|-23.4586|15.0293|Dunes at sunset")
fi
for entry in "${photos[@]}"; do
  IFS='|' read -r name seed colours date lat lon description <<<"$entry"
  file="$out/photos/$name.jpg"
  convert -size 640x480 -seed "$seed" "plasma:$colours" -quality 88 "$file"
  latRef=N; lonRef=E
  [ "${lat#-}" != "$lat" ] && latRef=S
  [ "${lon#-}" != "$lon" ] && lonRef=W
  exiftool -q -overwrite_original -Make="Velquin" -Model="Sample Camera 1" -Artist="Sample Photographer" \
    -ImageDescription="$description" -DateTimeOriginal="$date" -CreateDate="$date" \
    -ISO=200 -ExposureTime=1/250 -FNumber=5.6 -Orientation#=1 \
    -GPSLatitude="${lat#-}" -GPSLatitudeRef=$latRef -GPSLongitude="${lon#-}" -GPSLongitudeRef=$lonRef \
    -GPSAltitude=42 -GPSMapDatum=WGS-84 "$file"
done
if [ $tiny -eq 0 ]; then
  convert -size 320x240 -seed 34 plasma:purple-lime "$out/photos/sketch.png"
fi

# ---- videos --------------------------------------------------------------
# video: name|container|size|seconds per scene|title
videos=("walkthrough|mp4|160x120|1|Walkthrough")
if [ $tiny -eq 0 ]; then
  videos+=("lecture|mp4|320x240|3|Lecture in three parts")
  videos+=("trailer|mkv|320x240|2|Trailer")
fi
for entry in "${videos[@]}"; do
  IFS='|' read -r name container size scene title <<<"$entry"
  total=$((scene * 3))
  ms=$((scene * 1000))
  meta="$work/$name.ffmeta"
  {
    echo ";FFMETADATA1"
    echo "title=$title"
    i=0
    for chapter in "Test pattern" "Colour bars" "Plain colour"; do
      echo "[CHAPTER]"
      echo "TIMEBASE=1/1000"
      echo "START=$((i * ms))"
      echo "END=$(((i + 1) * ms))"
      echo "title=$chapter"
      i=$((i + 1))
    done
  } >"$meta"
  # Three visually different scenes, so that the cuts are easy to find.
  "${ff[@]}" -f lavfi -i "testsrc=size=$size:rate=25:duration=$scene" \
    -f lavfi -i "smptebars=size=$size:rate=25:duration=$scene" \
    -f lavfi -i "color=c=darkred:size=$size:rate=25:duration=$scene" \
    -f lavfi -i "sine=frequency=330:sample_rate=22050:duration=$total" -i "$meta" \
    -filter_complex "[0:v][1:v][2:v]concat=n=3:v=1:a=0,format=yuv420p[v]" \
    -map "[v]" -map 3:a -map_metadata 4 -map_chapters 4 \
    -c:v libx264 -preset veryfast -crf 30 -c:a aac -b:a 48k "${bitexact[@]}" "$out/videos/$name.$container"
done

# ---- documents -----------------------------------------------------------
cat >"$out/documents/notes.txt" <<'TEXT'
Sample library notes

This library was generated for trying out Velquin: a few albums of tagged
tracks with cover art, photos with EXIF and GPS data, short videos with
chapters, and two documents.
TEXT

# A one-page PDF written by hand (imagemagick's PDF writer needs ghostscript
# and is disabled by Debian's policy); xref offsets are counted in bytes.
pdf="$out/documents/report.pdf"
export LC_ALL=C
stream='BT /F1 18 Tf 72 720 Td (Velquin sample report) Tj ET'
objects=(
  "<< /Type /Catalog /Pages 2 0 R >>"
  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>"
  "<< /Length ${#stream} >>
stream
$stream
endstream"
  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
  "<< /Title (Velquin sample report) /Author (Velquin) /CreationDate (D:20230501120000Z) >>"
)
body="%PDF-1.4
"
offsets=()
for i in "${!objects[@]}"; do
  offsets+=("${#body}")
  body+="$((i + 1)) 0 obj
${objects[$i]}
endobj
"
done
xref=${#body}
body+="xref
0 $(( ${#objects[@]} + 1 ))
0000000000 65535 f 
"
for offset in "${offsets[@]}"; do
  body+="$(printf '%010d' "$offset") 00000 n 
"
done
body+="trailer
<< /Size $(( ${#objects[@]} + 1 )) /Root 1 0 R /Info 6 0 R >>
startxref
$xref
%%EOF
"
printf '%s' "$body" >"$pdf"

echo "sample library in $out: $(find "$out" -type f | wc -l) files"
