// Thumbnails of 12-megapixel JPEGs: the image extractor's whole import of
// each file (Exiv2 metadata, shrink-on-load decode, JPEG thumbnail, rows in
// an in-memory database) against one vipsthumbnail process over the same
// files. Both report files per second; the photos are made once per run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "extractors/sibling_entry_points.h"
#include "support/bench_media.h"
#include "support/schema_database.h"

namespace {

constexpr int kPhotos = 8;

using velquin::bench::Photos;

const Photos &photos() {
  static const Photos &made = *new Photos(velquin::bench::makeNoisyPhotos("images", kPhotos));
  return made;
}

void BM_ImageImport(benchmark::State &state) {
  const Photos &p = photos();
  sqlite3 *db = velquin::bench::databaseWithSchema();
  std::string thumbnails = p.directory + "/velquin";
  for (auto _ : state) {
    for (const std::string &file : p.files) {
      std::array<void *, 2> slots = velquin::bench::importSlots(file);
      if (ImageImport(slots.data(), db, thumbnails.c_str()) != 0) state.SkipWithError("import failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kPhotos);
  sqlite3_close(db);
}
BENCHMARK(BM_ImageImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Vipsthumbnail(benchmark::State &state) {
  const Photos &p = photos();
  std::string command = "vipsthumbnail --size 320 -o '" + p.directory + "/vips_%s.jpg'";
  for (const std::string &file : p.files) command += " '" + file + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("vipsthumbnail failed");
  }
  state.SetItemsProcessed(state.iterations() * kPhotos);
}
BENCHMARK(BM_Vipsthumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  return velquin::bench::runThenRemove(argc, argv, [] { return photos().directory; });
}
