// The decoders of the extended formats under hostile input, at level 2:
// declared sizes far beyond the data are not decoded, and every broken
// corpus file of the new formats is refused or taken whole, in bounded time
// and memory, without a crash.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "hostile/hostile_support.h"
#include "velquin.h"

namespace velquin::testing {
namespace {

// The extractors told the extended lists directly, as the framework tells
// them at level 2 (1 again for 1).
void tellExtractorsLevel(int32_t level) {
  for (const char *name : {"ImageImportFormatLists", "AudioImportFormatLists"}) {
    auto *tell = reinterpret_cast<void (*)(int32_t)>(::dlsym(RTLD_DEFAULT, name));
    ASSERT_NE(tell, nullptr) << name;
    tell(level);
  }
}

// The calls run in a forked child. The framework is started once for the
// schema and ended before: a child forked while one of its threads held a
// lock (SQLite's, the allocator's) would wait for it for good.
class ExtendedHostile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(library.init(), 0);
    ASSERT_EQ(VelquinTerminate(), 0);
    tellExtractorsLevel(VELQUIN_CONTRACT_EXTENDED);
    ASSERT_EQ(sqlite3_open(library.dbPath().c_str(), &db_), SQLITE_OK);
  }
  void TearDown() override {
    tellExtractorsLevel(VELQUIN_CONTRACT_ORIGINAL);
    sqlite3_close(db_);
  }

  int32_t import(ImportEntry entry, const std::string &path) {
    ArgVector args({path});
    return entry(args.get(), db_, library.thumbnailDir().c_str());
  }

  TestLibrary library;
  sqlite3 *db_ = nullptr;
};

// A little-endian TIFF of one 8-bit grey strip that declares width x height.
std::string tiffDeclaring(uint32_t width, uint32_t height) {
  std::string bytes("II*\0\x08\0\0\0", 8);
  auto put16 = [&](uint16_t v) { bytes.append({static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}); };
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  struct Field {
    uint16_t tag, type;
    uint32_t value;
  };
  const Field fields[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, 1},
                          {262, 3, 1},     {273, 4, 200},    {278, 4, 1}, {279, 4, 1024}};
  put16(static_cast<uint16_t>(std::size(fields)));
  for (const Field &field : fields) {
    put16(field.tag);
    put16(field.type);
    put32(1);
    if (field.type == 3) {
      put16(static_cast<uint16_t>(field.value));
      put16(0);
    } else {
      put32(field.value);
    }
  }
  put32(0);
  bytes.resize(200, '\0');
  bytes.append(1024, '\x80');
  return bytes;
}

TEST_F(ExtendedHostile, ATiffDeclaring3600MegapixelsIsNotDecoded) {
  std::string path = library.file("huge.tif");
  writeBytes(path, tiffDeclaring(60000, 60000));
  ChildCall call = callInChild([&] { return import(Siblings::get().image, path); }, 60);
  EXPECT_EQ(call.result, VELQUIN_IMPORTED_PARTLY);
  EXPECT_LT(call.peakGrowthBytes, 32 << 20);
  EXPECT_EQ(library.queryValue("SELECT width FROM Images;"), "60000");
  EXPECT_EQ(library.queryValue("SELECT count(*) FROM Thumbnails;"), "0");
}

TEST_F(ExtendedHostile, BrokenFilesOfTheNewFormatsAreRefusedOrTakenWhole) {
  std::string broken = std::string(VELQUIN_CORPUS_DIR) + "/broken";
  if (!std::filesystem::is_directory(broken)) GTEST_SKIP() << "no media corpus";
  struct Kind {
    std::set<std::string> extensions;
    ImportEntry entry;
    const char *extraTable;
  };
  const Kind kinds[] = {
      {{".heic", ".tif", ".tiff", ".webp", ".psd", ".jp2", ".crw"}, Siblings::get().image, "ImageExtraInfo"},
      {{".aif", ".mpc", ".wv", ".oga"}, Siblings::get().audio, "AudioExtraInfo"},
  };
  int tried = 0;
  for (const Kind &kind : kinds) {
    for (const auto &file : std::filesystem::directory_iterator(broken)) {
      std::string extension = file.path().extension().string();
      if (kind.extensions.count(extension) == 0) continue;
      std::string path = file.path().string();
      SCOPED_TRACE(path);
      ++tried;
      ChildCall call = callInChild([&] { return import(kind.entry, path); }, 30);
      EXPECT_NE(call.result, -1) << "crashed or outlived its time";
      EXPECT_LT(call.peakGrowthBytes, int64_t{512} << 20);
      int64_t rows = library.queryCount(std::string("SELECT count(*) FROM ") + kind.extraTable + " WHERE filePath='" +
                                        path + "';");
      if (call.result == 0 || call.result == VELQUIN_IMPORTED_PARTLY) {
        EXPECT_EQ(rows, 1);
      } else {
        EXPECT_EQ(rows, 0) << call.result;
      }
    }
  }
  EXPECT_GT(tried, 20);
}

}  // namespace
}  // namespace velquin::testing
