// Command 4 (one file or one album) and command 7 (the whole library): the
// rows of every table and the files they name inside the thumbnail directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "store_fixture.h"

namespace velquin::testing {
namespace {

// Stores rows through the fixture's helpers, creates the files they name, sends a key or a clear
// through VelquinAPI, then counts rows and probes paths. What a deletion removes depends on the
// key: a media extension selects the tables of that kind, and a key without one must be a
// 36-character album id. Rows go whether or not their files may be removed, while files named by
// rows go only from inside the thumbnail directory. Statements run one after another and the last
// one decides the answer, so several tests drop a table to see what still happens. Others end the
// host's transaction early to see which connection state a deletion accepts.
constexpr const char kAlbumId[] = "123e4567-e89b-12d3-a456-426614174000";  // 36 characters

class Deletion : public StoreTest {};

TEST_F(Deletion, AVideoTakesItsFilesInsideTheThumbnailDirectoryAndEveryRow) {
  // Quotes, a newline and non-ASCII bytes in the path must stay one literal.
  std::string clip = library.file("v/it's a\nclip \xC3\xA9.mp4");
  // V2 is the control: its row and thumbnail must survive the deletion of V1.
  std::string other = library.file("v/other.mp4");
  storeVideo("V1", clip);
  storeVideo("V2", other);

  std::string thumb = thumbFile("v1.jpg");
  std::string keyFrame = thumbFile("v1-chapter.jpg");
  std::string summaryFrame = thumbFile("v1-summary.jpg");
  std::string otherThumb = thumbFile("v2.jpg");
  std::string outside = library.media("docs/letter.jpg", 64);  // a user's own file
  // The text begins with the thumbnail directory, but the ".." leads out to docs/letter.jpg.
  // Comparing only the start of the path would delete the user's file.
  std::string escaping = library.thumbnailDir() + "/../docs/letter.jpg";
  std::string linkTarget = library.media("docs/linked.jpg", 64);
  std::string link = library.thumbnailDir() + "/link.jpg";
  // The link lies inside the directory and its target outside. The check further down is on the
  // target, which must not be removed by following the link.
  ASSERT_EQ(::symlink(linkTarget.c_str(), link.c_str()), 0);

  storeThumbnail("V1", thumb.c_str());
  storeThumbnail("V1", outside.c_str());
  storeThumbnail("V1", escaping.c_str());
  storeThumbnail("V1", link.c_str());
  // A row may have no path at all. The listing has to pass over the null and still reach the
  // chapter's key frame, which is stored later.
  storeThumbnail("V1", nullptr);
  storeChapter("V1", keyFrame.c_str());
  storeChapter("V1", nullptr);
  sql("INSERT INTO Summaries (video_id, keyFrameUri) VALUES ('V1', " + literal(summaryFrame) + ");");
  storeThumbnail("V2", otherThumb.c_str());

  EXPECT_EQ(deleteKey(clip), 0);

  EXPECT_FALSE(pathExists(thumb));
  EXPECT_FALSE(pathExists(keyFrame));
  EXPECT_TRUE(pathExists(summaryFrame));  // summaries' key frames are not listed
  EXPECT_TRUE(pathExists(outside));
  EXPECT_TRUE(pathExists(linkTarget));
  EXPECT_TRUE(pathExists(otherThumb));
  // Each entry is a table name with its own WHERE clause, because the column holding the video's
  // id is named differently: content_id, video_id or id. The text completes one common SELECT, and
  // is printed on failure to show which table kept rows.
  for (const char *table : {"Thumbnails WHERE content_id='V1'", "Chapters WHERE video_id='V1'",
                            "Summaries WHERE video_id='V1'", "Videos WHERE id='V1'",
                            "VideoExtraInfo WHERE video_id='V1'"}) {
    EXPECT_EQ(library.queryCount(std::string("SELECT count(*) FROM ") + table), 0) << table;
  }
  // Counting without a filter shows both that V1 is gone and that V2 is still there.
  EXPECT_EQ(rows("Videos"), 1);
  EXPECT_EQ(rows("Thumbnails", "content_id='V2'"), 1);
}

TEST_F(Deletion, AnImageTakesItsThumbnailsAndFaces) {
  std::string photo = library.file("p/photo.jpg");
  storeImage("I1", photo);
  std::string thumb = thumbFile("i1.jpg");
  storeThumbnail("I1", thumb.c_str());
  sql("INSERT INTO Faces (left, top, width, height, image_id) VALUES (1, 2, 3, 4, 'I1');");
  EXPECT_EQ(deleteKey(photo), 0);
  EXPECT_FALSE(pathExists(thumb));
  // Counts cannot be negative, so a sum of 0 proves that every one of these tables is empty. Other
  // tests add counts for the same reason.
  EXPECT_EQ(rows("Images") + rows("ImageExtraInfo") + rows("Faces") + rows("Thumbnails"), 0);
}

TEST_F(Deletion, PathsCompareExactly) {
  // The stored name has a capital C and the key below a small one, which is the only difference
  // between the two paths.
  std::string clip = library.file("v/Clip.mp4");
  storeVideo("V1", clip);
  std::string thumb = thumbFile("v1.jpg");
  storeThumbnail("V1", thumb.c_str());
  // Another letter case is another file: nothing found, nothing deleted, 0.
  EXPECT_EQ(deleteKey(library.file("v/clip.mp4")), 0);
  EXPECT_TRUE(pathExists(thumb));
  // The answer 0 alone would not tell a missed key from a successful deletion, so the file and the
  // row are checked as well.
  EXPECT_EQ(rows("VideoExtraInfo"), 1);
}

TEST_F(Deletion, APathStoredTwiceIsDeletedInBothRows) {
  std::string clip = library.file("v/twice.mp4");
  // Two ids share one path, so a lookup by path matches two rows and a lookup by id matches one.
  storeVideo("V1", clip);
  storeVideo("V2", clip);
  std::string first = thumbFile("v1.jpg");
  std::string second = thumbFile("v2.jpg");
  storeThumbnail("V1", first.c_str());
  storeThumbnail("V2", second.c_str());
  // Exactly one of the two thumbnails may disappear. Which one is left open, since the test does
  // not rely on the order in which the rows are found.
  EXPECT_EQ(deleteKey(clip), 0);
  // The id lookup takes one of the two rows; only that video's files go.
  EXPECT_NE(pathExists(first), pathExists(second));
  // The extra information goes from 2 rows to 0 because both carry the path, while Videos goes
  // from 2 to 1 because only the id that was looked up is removed.
  EXPECT_EQ(rows("VideoExtraInfo"), 0);
  EXPECT_EQ(rows("Videos"), 1);
}

TEST_F(Deletion, AMissingTableIsReportedAndTheRestStillRuns) {
  std::string clip = library.file("v/clip.mp4");
  storeVideo("V1", clip);
  std::string thumb = thumbFile("v1.jpg");
  storeThumbnail("V1", thumb.c_str());
  // Dropping a table makes one statement in the middle of the deletion fail, while those before
  // and after it can still succeed.
  sql("DROP TABLE Summaries;");
  ResultCode result = 0;
  // Errors of single statements are printed to standard output and do not show in the answer, so
  // the output is captured while the result leaves the lambda by reference.
  std::string log = captureStdout([&] { result = deleteKey(clip); });
  EXPECT_EQ(result, 0);  // only the last statement decides
  EXPECT_NE(log.find("@# SQLite3 Execute Error : no such table: Summaries\n"), std::string::npos) << log;
  EXPECT_FALSE(pathExists(thumb));
  EXPECT_EQ(rows("Videos") + rows("VideoExtraInfo") + rows("Thumbnails"), 0);

  // Without the extra-information table the id cannot be found: the marker
  // keeps the files on disk, and the failing last statement answers 15.
  storeVideo("V2", library.file("v/two.mp4"));
  std::string kept = thumbFile("v2.jpg");
  storeThumbnail("V2", kept.c_str());
  // This table links the path to the id. Once it is gone the thumbnail rows of V2 cannot be found
  // from the path, so its file must stay.
  sql("DROP TABLE VideoExtraInfo;");
  log = captureStdout([&] { result = deleteKey(library.file("v/two.mp4")); });
  EXPECT_EQ(result, 15);
  EXPECT_NE(log.find("@# SQLite Read Error(UUID) : no such table: VideoExtraInfo\n"), std::string::npos) << log;
  EXPECT_TRUE(pathExists(kept));
}

TEST_F(Deletion, AFailedListingKeepsTheFilesButNotTheRows) {
  std::string photo = library.file("p/photo.jpg");
  storeImage("I1", photo);
  // The files to remove are read from this table, so the listing fails. The deletion still goes on
  // to the image's own rows, and the answer stays 0.
  sql("DROP TABLE Thumbnails;");
  ResultCode result = 0;
  std::string log = captureStdout([&] { result = deleteKey(photo); });
  EXPECT_EQ(result, 0);
  EXPECT_NE(log.find("@# SQLite Read Error(Thumbnail) : no such table: Thumbnails\n"), std::string::npos) << log;
  EXPECT_EQ(rows("Images") + rows("ImageExtraInfo"), 0);
}

TEST_F(Deletion, TheLastTrackTakesItsAlbumAndArtwork) {
  std::string one = library.file("m/one.mp3");
  std::string two = library.file("m/two.mp3");
  std::string artwork = thumbFile("album.jpg");
  storeAlbum(kAlbumId, artwork.c_str());
  storeAudio("T1", one);
  storeAudio("T2", two);
  // Both tracks refer to the same album, so the first deletion leaves one link and the second
  // leaves none.
  linkTrack(kAlbumId, "T1");
  linkTrack(kAlbumId, "T2");
  // Genres and ratings are stored for T1 only, so the counts of these two tables below need no
  // filter.
  sql("INSERT INTO Audio_Genres (genreSystem, genres, audio_id) VALUES ('ID3', 'Rock', 'T1');");
  sql("INSERT INTO Audio_Ratings (ratingSystem, ratingValue, audio_id) VALUES ('s', '5', 'T1');");
  std::string trackThumb = thumbFile("t1.jpg");
  storeThumbnail("T1", trackThumb.c_str());

  EXPECT_EQ(deleteKey(one), 0);
  EXPECT_EQ(rows("Audios", "id='T1'") + rows("AudioExtraInfo", "audio_id='T1'") +
                rows("Audio_Album", "audio_id='T1'") + rows("Audio_Genres") + rows("Audio_Ratings"),
            0);
  EXPECT_EQ(rows("Albums"), 1);  // T2 still refers to it
  EXPECT_TRUE(pathExists(artwork));
  // Audio deletions leave thumbnails alone.
  EXPECT_EQ(rows("Thumbnails"), 1);
  EXPECT_TRUE(pathExists(trackThumb));

  // With T2 the last link goes, and now the album, its extra information and the artwork inside
  // the thumbnail directory have to follow.
  EXPECT_EQ(deleteKey(two), 0);
  EXPECT_EQ(rows("Albums") + rows("AlbumExtraInfo") + rows("Audio_Album") + rows("Audios"), 0);
  EXPECT_FALSE(pathExists(artwork));
}

TEST_F(Deletion, AnAudioFileWithoutAlbumReportsNothing) {
  std::string song = library.file("m/single.mp3");
  storeAudio("T1", song);
  // Starting at -1 makes the later 0 prove that the lambda ran and stored an answer.
  ResultCode result = -1;
  std::string log = captureStdout([&] { result = deleteKey(song); });
  EXPECT_EQ(result, 0);
  // Finding no album for a track is an ordinary result and must not be printed as a read error.
  EXPECT_EQ(log, "");
  EXPECT_EQ(rows("Audios"), 0);
}

TEST_F(Deletion, KeysWithoutExtensionAreAlbumIdsOnlyAt36Characters) {
  std::string artwork = thumbFile("album.jpg");
  storeAlbum(kAlbumId, artwork.c_str());
  std::string id(kAlbumId);
  // The lengths on both sides of the limit, 35 and 37 characters, are refused with 12 and leave
  // the album in place.
  EXPECT_EQ(deleteKey(id.substr(0, 35)), 12);
  EXPECT_EQ(deleteKey(id + "0"), 12);
  EXPECT_EQ(rows("Albums"), 1);
  EXPECT_EQ(deleteKey("00000000-0000-0000-0000-000000000000"), 0);  // no such album: still 0
  EXPECT_EQ(rows("Albums"), 1);
  EXPECT_EQ(deleteKey(id), 0);
  EXPECT_EQ(rows("Albums") + rows("AlbumExtraInfo"), 0);
  EXPECT_FALSE(pathExists(artwork));

  // The quote is one of the 36 characters, so the length check passes and the id reaches the SQL
  // text. Unescaped, it would end the literal early and the album would remain.
  std::string quoted = "123e4567-e89b-12d3-a456-42661417'000";
  ASSERT_EQ(quoted.size(), 36u);
  storeAlbum(quoted, nullptr);
  EXPECT_EQ(deleteKey(quoted), 0);
  EXPECT_EQ(rows("Albums") + rows("AlbumExtraInfo"), 0);

  // 36 characters with a media extension are a file path, never an album id.
  std::string pathLike = "/music/abcdefghijklmnopqrstuvwxy.mp3";
  ASSERT_EQ(pathLike.size(), 36u);
  // The album's id is the very text of the path. If length were tested before the extension, this
  // album would be deleted; the count of 1 at the end shows that it was not.
  storeAlbum(pathLike, nullptr);
  EXPECT_EQ(deleteKey(pathLike), 0);
  EXPECT_EQ(rows("Albums"), 1);
}

TEST_F(Deletion, AMissingFirstPathAnswers1) {
  std::string clip = library.file("v/clip.mp4");
  storeVideo("V1", clip);
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_DELETE, nullptr), 1);
  // Slot 0 holds the number of paths as an integer cast to a pointer, and the paths start at slot
  // 1. Here the count promises one path but the slot is null.
  CommandArguments nullFirst[2] = {reinterpret_cast<CommandArguments>(intptr_t{1}), nullptr};
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_DELETE, nullFirst), 1);
  // A count below 1 says there is no slot 1 to read, whatever follows it.
  for (int32_t count : {0, -1}) {
    ArgVector args{clip};
    // The path stays in slot 1 and only the count changes, so an answer of 1 shows that the count
    // is believed over the slot.
    args.withCount(count);
    EXPECT_EQ(VelquinAPI(VELQUIN_CMD_DELETE, args.get()), 1) << count;
  }
  // The array ends after the count. Looking at slot 1 before checking the count would read past
  // its end.
  CommandArguments countOnly[1] = {reinterpret_cast<CommandArguments>(intptr_t{0})};
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_DELETE, countOnly), 1);
  // None of the refused calls may have touched the stored video.
  EXPECT_EQ(rows("VideoExtraInfo"), 1);
  // Only the first path is used.
  std::string second = library.file("v/second.mp4");
  storeVideo("V2", second);
  ArgVector both{clip, second};
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_DELETE, both.get()), 0);
  EXPECT_EQ(rows("VideoExtraInfo", "video_id='V2'"), 1);
  EXPECT_EQ(rows("VideoExtraInfo"), 1);
}

TEST_F(Deletion, TextDocumentsLoseTheirRowOnly) {
  std::string report = library.media("d/report.pdf", 100);
  storeText("X1", report);
  EXPECT_EQ(deleteKey(report), 0);
  EXPECT_EQ(rows("Texts"), 0);
  // The document is the user's own file, outside the thumbnail directory, and only its entry in
  // Texts is forgotten.
  EXPECT_TRUE(pathExists(report));
}

TEST_F(Deletion, InsideTheHostsTransactionItIsUndoneWithIt) {
  std::string clip = library.file("v/clip.mp4");
  storeVideo("V1", clip);
  std::string thumb = thumbFile("v1.jpg");
  storeThumbnail("V1", thumb.c_str());
  VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, nullptr);  // opens the host's transaction
  EXPECT_EQ(deleteKey(clip), 0);
  sql("ROLLBACK;");
  // One row in each of the three tables comes back with the rollback, which shows that the
  // deletion did not commit on its own.
  EXPECT_EQ(rows("Videos") + rows("VideoExtraInfo") + rows("Thumbnails"), 3);
  EXPECT_FALSE(pathExists(thumb));  // files removed from disk are not restored
  VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr);
}

// The host's transaction ended in the middle of its batch: rolled back (by
// SQLite after a failed statement; here by the host's own ROLLBACK), which
// loses the batch, or committed by somebody (the host's own "COMMIT;", an
// update), after which the batch goes on in a new transaction. A deletion
// or a clear is part of the batch either way, never committed by itself.
TEST_F(Deletion, InsideTheHostsBatchItNeverRunsInAutocommitMode) {
  // `ending` is the SQL that closes the transaction behind the framework's back, and `lost` says
  // whether the batch's earlier work was thrown away by it.
  struct Case {
    int32_t command;
    const char *ending;
    bool lost;
  };
  const Case cases[] = {
      {VELQUIN_CMD_DELETE, "ROLLBACK;", true},
      {VELQUIN_CMD_DELETE, "COMMIT;", false},
      {VELQUIN_CMD_CLEAR, "ROLLBACK;", true},
      {VELQUIN_CMD_CLEAR, "COMMIT;", false},
  };
  const std::string clip = library.file("v/clip.mp4");
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " after " + c.ending);
    // The cases share one library, and a lost batch leaves its three rows behind, so each round
    // starts by clearing them.
    sql("DELETE FROM Videos; DELETE FROM VideoExtraInfo; DELETE FROM Thumbnails;");
    storeVideo("V1", clip);
    std::string thumb = thumbFile("v1.jpg");
    storeThumbnail("V1", thumb.c_str());
    ArgVector nothing{std::vector<std::string>{}};
    // An import without paths stores nothing and serves only to open the transaction.
    VelquinAPI(VELQUIN_CMD_IMPORT_IN_TRANSACTION, nothing.get());  // opens the batch
    sql(c.ending);
    ResultCode answer = 0;
    // A deletion needs the key and a clear takes no argument. The output is captured only to keep
    // it out of the test log, since a lost batch may print errors.
    captureStdout([&] { answer = c.command == VELQUIN_CMD_DELETE ? deleteKey(clip) : VelquinAPI(c.command, nullptr); });
    // Every other reader sees the entry until the batch is committed.
    EXPECT_EQ(rows("Videos") + rows("VideoExtraInfo") + rows("Thumbnails"), 3);
    if (c.lost) {
      // After a rollback the command must refuse instead of deleting at once: the rows stay at 3,
      // the thumbnail stays on disk, and the later commit reports the loss too.
      EXPECT_EQ(answer, VELQUIN_DB_FAILURE);
      EXPECT_TRUE(pathExists(thumb));
      EXPECT_EQ(VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr), VELQUIN_DB_FAILURE);
      EXPECT_EQ(rows("Videos") + rows("VideoExtraInfo") + rows("Thumbnails"), 3);
    } else {
      EXPECT_EQ(answer, 0);
      // A commit that succeeds answers 2, not 0. Only after it do the three rows disappear for
      // other readers.
      EXPECT_EQ(VelquinAPI(VELQUIN_CMD_COMMIT_TRANSACTION, nullptr), 2);
      EXPECT_EQ(rows("Videos") + rows("VideoExtraInfo") + rows("Thumbnails"), 0);
    }
    VelquinAPI(VELQUIN_CMD_CLEAR_DONE, nullptr);
  }
}

TEST_F(Deletion, ClearEmptiesEveryTableAndKeepsTheCounters) {
  std::string clip = library.file("v/clip.mp4");
  storeVideo("V1", clip);
  storeImage("I1", library.file("p/photo.jpg"));
  storeAudio("T1", library.file("m/one.mp3"));
  storeText("X1", library.file("d/report.pdf"));
  std::string artwork = thumbFile("album.jpg");
  std::string outsideArtwork = library.media("m/folder.jpg", 64);
  storeAlbum(kAlbumId, artwork.c_str());
  // This artwork lies outside the thumbnail directory, so the clear must remove the album's row
  // and leave the file.
  storeAlbum("other-album", outsideArtwork.c_str());
  linkTrack(kAlbumId, "T1");
  sql("INSERT INTO Audio_Genres (genreSystem, genres, audio_id) VALUES ('ID3', 'Rock', 'T1');");
  sql("INSERT INTO Audio_Ratings (ratingSystem, ratingValue, audio_id) VALUES ('s', '5', 'T1');");
  sql("INSERT INTO Faces (left, top, width, height, image_id) VALUES (1, 2, 3, 4, 'I1');");
  sql("INSERT INTO Summaries (video_id, keyFrameUri) VALUES ('V1', NULL);");
  std::string thumb = thumbFile("v1.jpg");
  std::string keyFrame = thumbFile("k1.jpg");
  storeThumbnail("V1", thumb.c_str());
  storeThumbnail("I1", nullptr);
  storeChapter("V1", keyFrame.c_str());
  storeChapter("V1", nullptr);
  // The highest ids are read before the clear, because afterwards there is no row left to read
  // them from.
  int64_t lastChapter = library.queryCount("SELECT max(id) FROM Chapters;");
  int64_t lastFace = library.queryCount("SELECT max(id) FROM Faces;");

  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_CLEAR, nullptr), 0);
  for (const char *table : {"Audios", "AudioExtraInfo", "Audio_Album", "Audio_Genres", "Audio_Ratings", "Videos",
                            "VideoExtraInfo", "Chapters", "Summaries", "Images", "ImageExtraInfo", "Faces",
                            "Albums", "AlbumExtraInfo", "Thumbnails", "Texts"}) {
    EXPECT_EQ(rows(table), 0) << table;
  }
  EXPECT_FALSE(pathExists(artwork));
  EXPECT_FALSE(pathExists(thumb));
  EXPECT_FALSE(pathExists(keyFrame));
  EXPECT_TRUE(pathExists(outsideArtwork));
  // Ends the clear before new rows are stored for the second half of the test.
  VelquinAPI(VELQUIN_CMD_CLEAR_DONE, nullptr);

  storeVideo("V9", clip);
  storeImage("I9", library.file("p/photo.jpg"));
  storeChapter("V9", nullptr);
  sql("INSERT INTO Faces (left, top, width, height, image_id) VALUES (1, 2, 3, 4, 'I9');");
  // An emptied SQLite table without a kept counter would number from 1 again. Here numbering goes
  // on: if the last chapter was 2, the new one must be 3. One row is in the table, so the query
  // needs no filter.
  EXPECT_EQ(library.queryCount("SELECT id FROM Chapters;"), lastChapter + 1);
  EXPECT_EQ(library.queryCount("SELECT id FROM Faces;"), lastFace + 1);
}

TEST_F(Deletion, ClearAnswers15WhenItsLastTableIsMissing) {
  storeVideo("V1", library.file("v/clip.mp4"));
  // Texts is the last table a clear empties, so its failure becomes the answer, while the rows
  // emptied before it stay gone.
  sql("DROP TABLE Texts;");
  ResultCode result = 0;
  std::string log = captureStdout([&] { result = VelquinAPI(VELQUIN_CMD_CLEAR, nullptr); });
  EXPECT_EQ(result, 15);
  EXPECT_NE(log.find("@# SQLite3 Execute Error : no such table: Texts\n"), std::string::npos) << log;
  EXPECT_EQ(rows("Videos") + rows("VideoExtraInfo"), 0);
  VelquinAPI(VELQUIN_CMD_CLEAR_DONE, nullptr);
}

#if !defined(_WIN32)
TEST_F(Deletion, ASubdirectorySwappedForALinkDuringAClearLeadsNothingOutside) {
  // Many files make the clear last long enough for the swaps to fall in the middle of it.
  constexpr int kFiles = 1000;
  std::string sub = library.thumbnailDir() + "/sub";
  std::string outside = library.file("outside");
  std::string values;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "/f" + std::to_string(i) + ".jpg";
    writeFile(sub + name, 1);
    // Both directories hold the same names, so a path that is resolved while the link is in place
    // would hit an existing outside file.
    writeFile(outside + name, 1);
    // Joins the rows into one INSERT; every tuple but the first is preceded by a comma.
    values += (i ? ", ('V1', 1, 1, " : "('V1', 1, 1, ") + literal(sub + name) + ")";
  }
  sql("INSERT INTO Thumbnails (content_id, width, height, filePath) VALUES " + values + ";");
  std::string parked = library.thumbnailDir() + "/parked", link = library.thumbnailDir() + "/link";
  ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // After the second rename "sub" is a link to the outside directory, and the last two restore
    // the real one. The order matters, because each target name must be free before it is used.
    // Every full round ends in the starting layout.
    while (!stop) {
      std::rename(sub.c_str(), parked.c_str());
      std::rename(link.c_str(), sub.c_str());
      std::rename(sub.c_str(), link.c_str());
      std::rename(parked.c_str(), sub.c_str());
    }
  });
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_CLEAR, nullptr), 0);
  // The swapper runs until the clear has returned, and is joined before the strings and the flag
  // it refers to are read again or destroyed.
  stop = true;
  swapper.join();
  VelquinAPI(VELQUIN_CMD_CLEAR_DONE, nullptr);
  int outsideLeft = 0;
  for (int i = 0; i < kFiles; ++i) outsideLeft += pathExists(outside + "/f" + std::to_string(i) + ".jpg");
  // Only the outside files are counted. How many files in "sub" were removed depends on the timing
  // of the swaps and is not checked.
  EXPECT_EQ(outsideLeft, kFiles);
  EXPECT_EQ(rows("Thumbnails"), 0);
}
#endif

}  // namespace
}  // namespace velquin::testing
