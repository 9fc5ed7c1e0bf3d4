// The image extractor's whole import (metadata, thumbnail, rows in an
// in-memory database) of one 24-megapixel picture, 6000 x 4000 with noise,
// in each format: the JPEG is the reference the others are held to (a HEIC
// within 1.5 times its time). The pictures are made once per run from the
// JPEG.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdlib>
#include <map>
#include <string>

#include "extractors/sibling_entry_points.h"
#include "support/bench_media.h"
#include "support/schema_database.h"

namespace {

struct Pictures {
  std::string directory;
  std::map<std::string, std::string> byName;
};

const Pictures &pictures() {
  static const Pictures &made = *[] {
    auto *p = new Pictures;
    p->directory = velquin::bench::newMediaDirectory("extended");
    std::string jpeg = p->directory + "/photo.jpg";
    auto run = [](const std::string &command) {
      if (std::system(command.c_str()) != 0) std::abort();
    };
    run("ffmpeg -v error -f lavfi -i testsrc2=s=6000x4000:r=1 -vf noise=alls=24:allf=t -frames:v 1 -q:v 3 '" + jpeg +
        "'");
    p->byName["jpeg"] = jpeg;
    p->byName["heic"] = p->directory + "/photo.heic";
    run("heif-enc -q 80 '" + jpeg + "' -o '" + p->byName["heic"] + "' >/dev/null");
    p->byName["heic_with_thumbnail"] = p->directory + "/phone.heic";
    run("heif-enc -q 80 -t 320 '" + jpeg + "' -o '" + p->byName["heic_with_thumbnail"] + "' >/dev/null");
    p->byName["webp"] = p->directory + "/photo.webp";
    run("cwebp -quiet -q 80 '" + jpeg + "' -o '" + p->byName["webp"] + "'");
    p->byName["tiff"] = p->directory + "/photo.tif";
    run("convert '" + jpeg + "' -compress lzw '" + p->byName["tiff"] + "'");
    return p;
  }();
  return made;
}

// Optional entry point of the image extractor (sibling_entry_points.h).
extern "C" int32_t ImageSetFaceDetection(int32_t setting);

void importOne(benchmark::State &state, const std::string &name) {
  // As a host of the extended contract imports: the lists, and the faces
  // left to the image worker (a detection at import would decode every
  // picture at the detector's size, whatever its embedded thumbnail).
  ImageImportFormatLists(VELQUIN_CONTRACT_EXTENDED);
  (void)ImageSetFaceDetection(VELQUIN_FACES_DEFERRED);
  const std::string &file = pictures().byName.at(name);
  sqlite3 *db = velquin::bench::databaseWithSchema();
  std::string thumbnails = pictures().directory + "/velquin";
  for (auto _ : state) {
    std::array<void *, 2> slots = velquin::bench::importSlots(file);
    if (ImageImport(slots.data(), db, thumbnails.c_str()) != 0) state.SkipWithError("import failed");
  }
  state.SetItemsProcessed(state.iterations());
  sqlite3_close(db);
}

void BM_Jpeg24MP(benchmark::State &state) { importOne(state, "jpeg"); }
void BM_Heic24MP(benchmark::State &state) { importOne(state, "heic"); }
void BM_Heic24MPWithThumbnail(benchmark::State &state) { importOne(state, "heic_with_thumbnail"); }
void BM_Webp24MP(benchmark::State &state) { importOne(state, "webp"); }
void BM_Tiff24MP(benchmark::State &state) { importOne(state, "tiff"); }
BENCHMARK(BM_Jpeg24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Heic24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Heic24MPWithThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Webp24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tiff24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  return velquin::bench::runThenRemove(argc, argv, [] { return pictures().directory; });
}
