// Face detection at level 2: deferred by default to the image worker, the
// faces stored by the result writer beside the colour and composition, the
// import storing only the face tags; FACE_DETECTION= chooses otherwise.
#include <gtest/gtest.h>

#include <filesystem>

#include "face_rows_support.h"
#include "test_library.h"
#include "velquin.h"
#include "video_image_checks.h"

namespace velquin::testing {
namespace {

const std::string kGroupPhoto = kLabelledFacesDir + "/2008_002506.jpg";  // three faces

// Faces rows on the main connection: an open import transaction's too.
int64_t facesOnTheMainConnection() {
  ResultTable table = nullptr;
  int32_t rows = 0, columns = 0;
  if (VelquinExeQueryRet("SELECT count(*) FROM Faces;", &table, &rows, &columns) != 0 || rows != 1) return -1;
  int64_t count = std::stoll(table[1]);
  sqlite3_free_table(table);
  return count;
}

TEST(DeferredFaces, TheLevelAndTheSettingDecideWhoStoresTheFaces) {
  if (!std::filesystem::exists(kGroupPhoto)) GTEST_SKIP() << "dlib's labelled examples are not installed";
  struct Case {
    const char *line;
    int64_t atImport;  // the face tag's row, and the detected ones when detected at import
    int64_t afterAnalysis;
  };
  const Case cases[] = {{"", 1, 3}, {"FACE_DETECTION=import\n", 3, 3}, {"FACE_DETECTION=off\n", 1, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    TestLibrary library;
    writeText(library.configPath(), readText(library.configPath()) + c.line);
    std::string path = library.file("group.jpg");
    std::filesystem::copy_file(kGroupPhoto, path);
    // A tag on the first labelled face (left 329, top 78, 109 x 109 of 500 x 375).
    ASSERT_TRUE(
        runTool("exiftool -q -overwrite_original '-XMP-MP:RegionInfoMP={Regions=[{Rectangle=0.658|, "
                "0.208|, 0.218|, 0.2907,PersonDisplayName=Anna}]}' '" +
                path + "'"));
    EventRecorder::clear();
    ASSERT_EQ(library.initExtended(), 0);
    // Inside the host's transaction the writer cannot store: what is there
    // is the import's.
    ArgVector args({path});
    ASSERT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, args.get()), 0);
    EXPECT_EQ(facesOnTheMainConnection(), c.atImport);
    ArgVector none({});
    VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, none.get());
    // The writer woken at each poll, so that no pass waits its interval.
    ASSERT_TRUE(waitUntil([&] {
      VelquinAPI(VELQUIN_CMD_WAKE_WRITER, none.get());
      return EventRecorder::count(VELQUIN_EVENT_IMAGE_STORED) >= 1;
    }, std::chrono::seconds(120)));  // the detector is slow under a sanitizer
    std::vector<FaceRow> rows = faceRowsOf(library.dbPath(), path);
    EXPECT_EQ(static_cast<int64_t>(rows.size()), c.afterAnalysis);
    int main = 0;
    for (const FaceRow &row : rows) main += row.isMainFace;
    EXPECT_EQ(main, 1);
    auto names = personNamesOf(library.dbPath(), path);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].second, "Anna");
    EXPECT_EQ(VelquinTerminate(), 0);
  }
}

}  // namespace
}  // namespace velquin::testing
