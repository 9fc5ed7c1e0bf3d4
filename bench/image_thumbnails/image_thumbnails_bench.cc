// Thumbnails of 12-megapixel JPEGs: the image extractor's whole import of
// each file (Exiv2 metadata, shrink-on-load decode, JPEG thumbnail, rows in
// an in-memory database) against one vipsthumbnail process over the same
// files. Both report files per second; the photos are made once per run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "extractors/sibling_entry_points.h"
#include "store/schema.h"

namespace {

constexpr int kPhotos = 8;

struct Photos {
  std::string directory;
  std::vector<std::string> files;
};

// 4000 x 3000 test pictures with noise, so that the entropy coder has a
// photograph's amount of work.
const Photos &photos() {
  static const Photos &made = *new Photos([] {
    Photos p;
    char pattern[] = "/tmp/velquin-bench-images-XXXXXX";
    p.directory = mkdtemp(pattern);
    std::string command = "ffmpeg -v error -f lavfi -i testsrc2=s=4000x3000:r=1 -vf noise=alls=24:allf=t "
                          "-frames:v " + std::to_string(kPhotos) + " -q:v 3 '" + p.directory + "/photo%02d.jpg'";
    if (std::system(command.c_str()) != 0) std::abort();
    for (int i = 1; i <= kPhotos; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/photo%02d.jpg", i);
      p.files.push_back(p.directory + name);
    }
    return p;
  }());
  return made;
}

sqlite3 *databaseWithSchema() {
  sqlite3 *db = nullptr;
  sqlite3_open(":memory:", &db);
  for (const velquin::CreationText &text : velquin::kCreationTexts) sqlite3_exec(db, text.sql, nullptr, nullptr, nullptr);
  return db;
}

void BM_ImageImport(benchmark::State &state) {
  const Photos &p = photos();
  sqlite3 *db = databaseWithSchema();
  std::string thumbnails = p.directory + "/velquin";
  for (auto _ : state) {
    for (const std::string &file : p.files) {
      void *slots[2] = {reinterpret_cast<void *>(static_cast<intptr_t>(1)), const_cast<char *>(file.c_str())};
      if (ImageImport(slots, db, thumbnails.c_str()) != 0) state.SkipWithError("import failed");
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
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(photos().directory, ignored);
  return 0;
}
