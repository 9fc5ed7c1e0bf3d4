// Writes the structure-aware seeds of the fuzz targets: deep nesting (at a
// depth a little past the extractors' bounds, so that the fuzzer starts at
// the boundary) and sizes declared far past the data. One folder per target
// kind, as .ci/run passes them:
//
//   write_fuzz_seeds <folder>   makes <folder>/{audio,video,image,text}/...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/hostile_media.h"

namespace {

namespace fs = std::filesystem;
using velquin::hostile::NamedSeed;

std::string kindOf(const std::string &name) {
  std::string extension = fs::path(name).extension().string();
  if (extension == ".mkv" || extension == ".mp4") return "video";
  if (extension == ".jpg" || extension == ".png") return "image";
  if (extension == ".pdf") return "text";
  return "audio";
}

bool write(const fs::path &folder, const NamedSeed &seed) {
  fs::path kind = folder / kindOf(seed.name);
  std::error_code error;
  fs::create_directories(kind, error);
  std::ofstream out(kind / seed.name, std::ios::binary | std::ios::trunc);
  out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  namespace h = velquin::hostile;
  constexpr int kDepth = 40;  // past the bound of 32
  std::vector<NamedSeed> seeds = h::hugeDeclaredSizeSeeds();
  seeds.push_back({"deep-atoms.m4a", h::nestedMoovFile(kDepth)});
  seeds.push_back({"deep-chapters.mp3", h::nestedChapterMp3(kDepth)});
  seeds.push_back({"deep-contents.mp3", h::nestedChapterMp3(kDepth, true)});
  seeds.push_back({"deep-chapters.wav", h::waveWithId3Chunk(h::nestedChapterTag(kDepth))});
  seeds.push_back({"shallow-chapters.mp3", h::nestedChapterMp3(3)});
  seeds.push_back({"picture.mp3", h::largePictureMp3(4096, "Seed")});
  seeds.push_back({"deep-atoms.mp4", h::nestedMoovFile(kDepth)});
  seeds.push_back({"deep-tags.mkv", h::nestedMatroskaFile(kDepth)});
  seeds.push_back({"deep-xmp.png", h::nestedXmpPng(kDepth)});
  seeds.push_back({"chained-subifds.png", h::chainedIfdPng(kDepth, 0x014A)});
  seeds.push_back({"chained-exif-ifds.png", h::chainedIfdPng(kDepth, 0x8769)});
  bool ok = true;
  for (const NamedSeed &seed : seeds) ok = write(argv[1], seed) && ok;
  return ok ? 0 : 1;
}
