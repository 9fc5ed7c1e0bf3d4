// A sibling written against the original contract gets the host's argument
// vector exactly as the host made it, slot for slot, whichever path the
// selection chose and whichever command imports it: it may choose its path
// by a rule of its own (by position, or the first of its kind).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework_fixture.h"

namespace velquin::testing {
namespace {

// The four ways a host hands a file to the import.
enum class Route { CommandZero, HostTransaction, BatchSerial, BatchThreaded };

struct Shape {
  const char *name;
  std::vector<const char *> vector;  // names under the library
  const char *storedFirst;           // stored, unchanged and with its sidecar before the import; or null
  const char *missing;               // never made; or null
  const char *empty;                 // made empty; or null
};

const Shape kShapes[] = {
    {"a picture and its companion", {"p/a.jpg", "p/a.xml"}, nullptr, nullptr, nullptr},
    {"a stored picture passed over", {"p/u.jpg", "p/n.jpg"}, "p/u.jpg", nullptr, nullptr},
    {"a missing picture passed over", {"p/gone.jpg", "p/n.jpg"}, nullptr, "p/gone.jpg", nullptr},
    {"an empty picture passed over", {"p/empty.jpg", "p/n.jpg"}, nullptr, nullptr, "p/empty.jpg"},
    {"a song behind a text file", {"d/notes.txt", "m/song.mp3", "m/song.xml"}, nullptr, nullptr, "d/notes.txt"},
};

class HostVector : public FrameworkTest {
 protected:
  ResultCode importBy(Route route, CommandArguments *vector) {
    switch (route) {
      case Route::CommandZero: return VelquinAPI(VELQUIN_CMD_IMPORT, vector);
      case Route::HostTransaction: {
        ResultCode result = VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, vector);
        VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);
        return result;
      }
      case Route::BatchSerial:
      case Route::BatchThreaded: {
        CommandArguments *files[1] = {vector};
        ResultCode results[1] = {-1};
        VelquinImportBatch request{1, files, results, route == Route::BatchSerial ? 1 : 4};
        CommandArguments slots[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), &request};
        EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_BATCH, slots), 0);
        return results[0];
      }
    }
    return -1;
  }

  void lay(const Shape &shape) {
    for (const char *name : shape.vector) {
      std::string path = library.file(name);
      if (shape.missing != nullptr && std::string(name) == shape.missing) continue;
      if (shape.empty != nullptr && std::string(name) == shape.empty) {
        writeFile(path, 0);
        continue;
      }
      library.media(name, 4000);
    }
    if (shape.storedFirst != nullptr) {
      std::string stored = library.file(shape.storedFirst);
      ASSERT_EQ(import(VELQUIN_CMD_IMPORT, {stored}), 0);
      writeText(stored + ".mta", "chapter\t0\n");
    }
  }
};

TEST_F(HostVector, EveryExtractorCallGetsTheHostsVectorSlotForSlot) {
  const char *kExtractorCalls[] = {"AudioImport", "ImageImport", "AudioImportRead", "ImageImportRead", "TextImport"};
  for (Route route : {Route::CommandZero, Route::HostTransaction, Route::BatchSerial, Route::BatchThreaded}) {
    for (const Shape &shape : kShapes) {
      SCOPED_TRACE(std::string(shape.name) + ", route " + std::to_string(static_cast<int>(route)));
      ASSERT_EQ(VelquinTerminate(), 0);
      fakes::resetFakes();
      ASSERT_EQ(library.init(), 0);
      ASSERT_EQ(VelquinAPI(VELQUIN_CMD_CLEAR, nullptr), 0);
      VelquinAPI(VELQUIN_CMD_CLEAR_DONE, nullptr);
      lay(shape);
      std::vector<std::string> paths;
      for (const char *name : shape.vector) paths.push_back(library.file(name));
      ArgVector vector(paths);
      std::size_t callsBefore = fakes::fakeCalls().size();
      EXPECT_EQ(importBy(route, vector.get()), 0);

      std::size_t extractorCalls = 0;
      std::vector<fakes::FakeCall> calls = fakes::fakeCalls();
      for (std::size_t i = callsBefore; i < calls.size(); ++i) {
        bool isExtractor = false;
        for (const char *entry : kExtractorCalls) isExtractor = isExtractor || calls[i].entry == entry;
        if (!isExtractor) continue;
        ++extractorCalls;
        EXPECT_EQ(calls[i].pathCount, static_cast<int32_t>(paths.size())) << calls[i].entry;
        EXPECT_EQ(calls[i].paths, paths) << calls[i].entry;
      }
      EXPECT_EQ(extractorCalls, 1u);
      for (const char *name : shape.vector) std::remove(library.file(name).c_str());
      if (shape.storedFirst != nullptr) std::remove((library.file(shape.storedFirst) + ".mta").c_str());
    }
  }
}

}  // namespace
}  // namespace velquin::testing
