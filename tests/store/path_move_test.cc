// Command 24: a stored entry follows its file to a new path when the file
// there has the stored size and time, and refuses otherwise.
#include <gtest/gtest.h>

#include <filesystem>

#include "store_fixture.h"

#ifndef VELQUIN_CMD_MOVE_PATH
// Stores an entry, renames its file on disk and asks the framework to carry the entry to the new
// path. A move succeeds when the new path has the same media kind and the file there matches the
// stored size and time; the entry keeps its id, so rows that refer to it stay valid. An entry
// already stored at the new path is deleted as part of the same change, and is kept with its files
// if the move fails. The tests store first, rename second and send the command last, since the
// framework looks at the file in its new place.
#define VELQUIN_CMD_MOVE_PATH 24
#endif

namespace velquin::testing {
namespace {

constexpr std::time_t kStoredTime = 1700000000;
constexpr const char kStoredText[] = "2023-11-14 22:13:20";  // kStoredTime in UTC

// `from` and `to` are relative to the library's root. `table` is the one that holds the file path
// for this kind, and `idColumn` is its column for the entry's id.
struct KindCase {
  const char *from, *to;
  MediaKind kind;
  const char *table, *idColumn;
};
const KindCase kKinds[] = {
    {"m/song.mp3", "moved/renamed song.mp3", VELQUIN_KIND_AUDIO, "AudioExtraInfo", "audio_id"},
    {"v/clip.mp4", "moved/clip.mp4", VELQUIN_KIND_VIDEO, "VideoExtraInfo", "video_id"},
    {"p/photo.jpg", "moved/it's \xE2\x82\xAC.jpg", VELQUIN_KIND_IMAGE, "ImageExtraInfo", "image_id"},
    {"d/report.pdf", "moved/report.pdf", VELQUIN_KIND_TEXT, "Texts", "id"},
};

// Building the path from char8_t text makes the library read the bytes as UTF-8, whatever the
// platform's narrow encoding is.
std::filesystem::path utf8Path(const std::string &text) { return std::u8string(text.begin(), text.end()); }

class PathMove : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The extractors write nothing, so rows found after a move are the stored ones and not newly
    // extracted.
    fakes::scriptImport([](MediaKind, CommandArguments *, sqlite3 *, const char *) { return 0; });
  }

  // A file stored at `name`, then moved on disk to `newName` with its time kept.
  std::pair<std::string, std::string> storedThenMoved(const std::string &name, const std::string &newName,
                                                      MediaKind kind, const std::string &id) {
    std::string from = library.media(name, 20000);
    setModificationTime(from, kStoredTime);
    storeFile(kind, id, from, kStoredText);
    // The size is stored as well as the time, because the move compares both. 20000 is the size
    // the file was created with.
    for (const KindCase &c : kKinds)
      if (c.kind == kind)
        sql("UPDATE " + std::string(c.table) + " SET fileSize='20000' WHERE filePath=" + literal(from) + ";");
    std::string to = library.root() + "/" + newName;
    // UTF-8 on every platform: a narrow path means the ANSI code page to
    // Windows' file functions.
    std::filesystem::create_directories(utf8Path(to).parent_path());
    // A rename keeps the modification time, so the file still matches its entry afterwards.
    std::filesystem::rename(utf8Path(from), utf8Path(to));
    return {from, to};
  }

  ResultCode move(const std::string &from, const std::string &to) {
    ArgVector args{from, to};
    return VelquinAPI(VELQUIN_CMD_MOVE_PATH, args.get());
  }
};

TEST_F(PathMove, TheEntryFollowsItsFileWithItsIdAndRows) {
  int n = 0;
  for (const KindCase &c : kKinds) {
    SCOPED_TRACE(c.from);
    std::string id = "ID" + std::to_string(++n);
    auto [from, to] = storedThenMoved(c.from, c.to, c.kind, id);
    std::string thumb = thumbFile(id + ".jpg");
    storeThumbnail(id, thumb.c_str());
    ASSERT_EQ(move(from, to), 0);
    std::string table = c.table, idColumn = c.idColumn;
    EXPECT_EQ(rows(table, "filePath=" + literal(from)), 0);
    // The name is checked along with the path: it must become the part after the last slash, so
    // "moved/clip.mp4" gives "clip.mp4". The id in the same condition shows that the row was
    // updated, not replaced by a new one.
    EXPECT_EQ(rows(table, "filePath=" + literal(to) + " AND " + idColumn + "=" + literal(id) +
                              " AND fileName=" + literal(to.substr(to.rfind('/') + 1))),
              1);
    EXPECT_EQ(rows("Thumbnails", "content_id=" + literal(id)), 1);
    EXPECT_TRUE(std::filesystem::exists(thumb));
    // The framework now knows the file under its new name: unchanged there.
    ArgVector again{to};
    EXPECT_EQ(VelquinAPI(VELQUIN_CMD_IMPORT, again.get()), VELQUIN_UNCHANGED);
  }
  // Neither the moves nor the imports that followed them may have extracted anything.
  EXPECT_EQ(fakes::fakeCallCount("AudioImport") + fakes::fakeCallCount("VideoImport") +
                fakes::fakeCallCount("ImageImport") + fakes::fakeCallCount("TextImport"),
            0u);
  EXPECT_EQ(rows("Audios"), 1);
  EXPECT_EQ(rows("Videos"), 1);
}

TEST_F(PathMove, RefusesWhatIsNotTheSameStoredFile) {
  auto [from, to] = storedThenMoved("m/song.mp3", "moved/song.mp3", VELQUIN_KIND_AUDIO, "A1");
  // The size matches but the time is that of its creation, so only the time can cause the refusal.
  std::string other = library.media("elsewhere/other.mp3", 20000);
  // One byte more than the stored size, with the time made equal below, leaves only the size to
  // differ.
  std::string bigger = library.media("elsewhere/bigger.mp3", 20001);
  setModificationTime(bigger, kStoredTime);
  // Size and time both match here, so the refusal must come from the kind. Its answer differs from
  // that of a changed file.
  std::string video = library.media("elsewhere/clip.mp4", 20000);
  setModificationTime(video, kStoredTime);
  struct Case {
    const char *why;
    std::string from, to;
    ResultCode expected;
  };
  const Case cases[] = {
      {"no entry for the old path", library.root() + "/never/stored.mp3", to, VELQUIN_NO_ROW},
      {"another modification time", from, other, VELQUIN_NOT_STORED},
      {"another size", from, bigger, VELQUIN_NOT_STORED},
      {"nothing at the new path", from, library.root() + "/gone.mp3", VELQUIN_NOT_STORED},
      {"another kind", from, video, VELQUIN_NOT_SUPPORTED},
      {"no media extension", from, library.root() + "/song.bak", VELQUIN_NOT_SUPPORTED},
  };
  for (const Case &c : cases) EXPECT_EQ(move(c.from, c.to), c.expected) << c.why;
  // All cases ran against one entry, which must still be at its old path under its old id.
  EXPECT_EQ(rows("AudioExtraInfo", "filePath=" + literal(from) + " AND audio_id='A1'"), 1);

  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_MOVE_PATH, nullptr), VELQUIN_MISSING_ARGUMENT);
  ArgVector one{from};
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_MOVE_PATH, one.get()), VELQUIN_MISSING_ARGUMENT);
  ArgVector counted{from, to};
  // The second path is in its slot, but a count of 1 says it must not be read.
  counted.withCount(1);
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_MOVE_PATH, counted.get()), VELQUIN_MISSING_ARGUMENT);
}

TEST_F(PathMove, AMoveOverAStoredFileReplacesThatEntry) {
  auto [from, to] = storedThenMoved("p/a.jpg", "p/b.jpg", VELQUIN_KIND_IMAGE, "KEPT");
  // b.jpg was stored before the rename replaced it.
  storeImage("REPLACED", to, "2019-01-01 00:00:00");
  std::string replacedThumb = thumbFile("replaced.jpg");
  storeThumbnail("REPLACED", replacedThumb.c_str());
  // Without deleting the entry stored at the new path, two rows would name the same file after
  // this.
  ASSERT_EQ(move(from, to), 0);
  EXPECT_EQ(rows("ImageExtraInfo", "filePath=" + literal(to)), 1);
  EXPECT_EQ(rows("ImageExtraInfo", "image_id='KEPT'"), 1);
  EXPECT_EQ(rows("Images", "id='REPLACED'") + rows("Thumbnails", "content_id='REPLACED'"), 0);
  EXPECT_FALSE(std::filesystem::exists(replacedThumb));
}

// The replaced entry's deletion is undone with the failed move, and so its
// thumbnail stays on disk for the rows that name it again.
TEST_F(PathMove, AMoveThatFailsAfterDeletingTheReplacedEntryKeepsItsFiles) {
  auto [from, to] = storedThenMoved("p/a.jpg", "p/b.jpg", VELQUIN_KIND_IMAGE, "KEPT");
  storeImage("REPLACED", to, "2019-01-01 00:00:00");
  std::string replacedThumb = thumbFile("replaced.jpg");
  storeThumbnail("REPLACED", replacedThumb.c_str());
  // The trigger aborts the update of the path. That is the step after the deletion of the replaced
  // entry, so the failure comes when there is already something to undo.
  sql("CREATE TRIGGER NoMoves BEFORE UPDATE OF filePath ON ImageExtraInfo BEGIN SELECT RAISE(ABORT, 'no'); END;");
  ResultCode answer = VELQUIN_OK;
  // The two paths are structured bindings, so they are handed to the lambda as named copies
  // instead of being captured directly.
  captureStdout([&, moved = from, over = to] { answer = move(moved, over); });
  EXPECT_EQ(answer, VELQUIN_DB_FAILURE);
  // One image row and one thumbnail row are back. Removing the file before the outcome was known
  // would leave that thumbnail row naming nothing.
  EXPECT_EQ(rows("Images", "id='REPLACED'") + rows("Thumbnails", "content_id='REPLACED'"), 2);
  EXPECT_TRUE(std::filesystem::exists(replacedThumb));
}

TEST_F(PathMove, JoinsTheHostsBatchAndAnswersAFailedStatement) {
  auto [from, to] = storedThenMoved("d/a.pdf", "d/b.pdf", VELQUIN_KIND_TEXT, "T1");
  ArgVector nothing{std::vector<std::string>{}};
  VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, nothing.get());  // opens the batch
  ASSERT_EQ(move(from, to), 0);
  // The count is taken outside the batch's transaction, so the moved path must not appear there
  // yet.
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Texts WHERE filePath=" + literal(to) + ";"), 0)
      << "visible before the batch's commit";
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr), 2);
  EXPECT_EQ(rows("Texts", "filePath=" + literal(to)), 1);

  // The batch is over, so this move stands alone. With its table renamed the first lookup cannot
  // run, and that must be answered as a database failure and not as a missing entry.
  sql("ALTER TABLE Texts RENAME TO TextsElsewhere;");
  EXPECT_EQ(move(to, from), VELQUIN_DB_FAILURE);
}

}  // namespace
}  // namespace velquin::testing
