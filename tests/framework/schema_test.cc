// The schema of a new database file read back from SQLite, the three insert
// checks, and creation when one of its texts fails to compile.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "connection_hooks.h"
#include "fake_control.h"
#include "process_probe.h"
#include "test_library.h"

namespace velquin::testing {
namespace {

// Columns as "name type [PK] [AI] [NN] [NOCASE]", in table order; foreign
// keys as "column>Parent.id", each ON DELETE and ON UPDATE CASCADE.
struct ExpectedTable {
  const char *name;
  // Compared as a list, so a column that moves within its table fails the test just as a missing
  // one does.
  std::vector<std::string> columns;
  // A set, because the order in which SQLite lists a table's foreign keys doesn't matter here.
  std::set<std::string> foreignKeys;
};

const std::vector<ExpectedTable> &expectedTables() {
  // The order of the tables counts: expectCompleteSchema builds the expected creation order from
  // it. A new table therefore belongs at the place where the framework creates it, not simply at
  // the end.
  static const std::vector<ExpectedTable> tables = {
      {"Audios",
       {"id text PK NN NOCASE", "title text", "date text", "description text", "isrc text", "playLength text",
        "performer text", "composer text", "writer text", "bpm text", "fileOwner text", "originalYear text",
        "language text", "mood integer", "preference integer", "nrAudioChannels text", "bookmark text",
        "lyrics text", "bitrate integer"},
       {}},
      {"Albums",
       {"id text PK NN NOCASE", "title text", "artwork blob", "date text", "rating text", "copyright text",
        "artistName text", "amg_id text", "genres text"},
       {}},
      {"AlbumExtraInfo", {"album_id text PK NN NOCASE", "tag text"}, {"album_id>Albums.id"}},
      {"Audio_Album",
       {"album_id text NOCASE", "audio_id text NOCASE", "trackNo integer"},
       {"audio_id>Audios.id", "album_id>Albums.id"}},
      {"AudioExtraInfo",
       {"audio_id text PK NN NOCASE", "tag text", "fileName text", "filePath text", "fileSize text",
        "fileMediaType text", "writeStatus text", "lastPlaybackTime text", "lastPlaybackTimeDaylightSaving text",
        "playbackCount integer", "modificationDate text"},
       {"audio_id>Audios.id"}},
      {"Audio_Genres",
       {"id integer PK AI NN", "genreSystem text", "genres text", "audio_id text"},
       {"audio_id>Audios.id"}},
      {"Audio_Ratings",
       {"id integer PK AI NN", "ratingSystem text", "ratingValue text", "audio_id text"},
       {"audio_id>Audios.id"}},
      {"Images",
       {"id text PK NN NOCASE", "title text", "width integer", "height integer", "date text", "description text",
        "make text", "model text", "software text", "artist text", "copyright text", "sceneResult integer",
        "orientation integer", "gpsLatitude real", "gpsLongitude real", "gpsCountry text", "gpsState text",
        "gpsCity text", "gpsGeodeticSystem text", "color integer", "composition integer", "preference integer",
        "isoSpeedRatings integer", "exposureTime real", "fNumber real"},
       {}},
      {"ImageExtraInfo",
       {"image_id text PK NN NOCASE", "tag text", "fileName text", "filePath text", "fileSize text",
        "fileMediaType text", "writeStatus text", "lastPlaybackTime text", "lastPlaybackTimeDaylightSaving text",
        "playbackCount integer", "userAnnotations text", "modificationDate text"},
       {"image_id>Images.id"}},
      {"Faces",
       {"id integer PK AI NN", "left integer", "top integer", "width integer", "height integer", "angle integer",
        "smileScore integer", "blinkScore integer", "isMainFace integer", "image_id text NOCASE"},
       {"image_id>Images.id"}},
      {"Videos",
       {"id text PK NN NOCASE", "title text", "date text", "description text", "playLength integer",
        "bookmark text", "width integer", "height integer", "vcodec text", "acodec text", "bitrate integer",
        "preference integer", "genre text", "copyright text", "nrAudioChannels text", "creator text"},
       {}},
      {"VideoExtraInfo",
       {"video_id text PK NN NOCASE", "casting text", "director text", "tag text", "fileName text",
        "filePath text", "fileSize text", "fileMediaType text", "captions text", "writeStatus text",
        "lastPlaybackTime text", "lastPlaybackTimeDaylightSaving text", "playbackCount integer",
        "gpsCountry text", "gpsState text", "gpsCity text", "modificationDate text"},
       {"video_id>Videos.id"}},
      {"Chapters",
       {"id integer PK AI NN", "video_id text NOCASE", "name text", "keyFrameUri text",
        "mediaPositionType integer", "startPoint integer", "duration integer"},
       {"video_id>Videos.id"}},
      {"Summaries",
       {"id integer PK AI NN", "video_id text NOCASE", "name text", "keyFrameUri text",
        "mediaDurationType integer", "startPoint integer", "duration integer"},
       {"video_id>Videos.id"}},
      {"Thumbnails",
       {"id integer PK AI NN", "content_id text NN", "width integer NN", "height integer NN", "resolution text",
        "fileSize text", "filePath text"},
       {}},
      {"Texts",
       {"id text PK NN NOCASE", "fileName text", "filePath text", "fileSize text", "fileMediaType text",
        "modificationDate text"},
       {}},
  };
  return tables;
}

// Index name, table, columns; none of them unique.
const std::vector<std::vector<std::string>> kExpectedIndexes = {
    {"Index01_AudioExtraInfo", "AudioExtraInfo", "filePath", "fileSize"},
    {"Index03_ImageExtraInfo", "ImageExtraInfo", "filePath", "fileSize"},
    {"Index02_VideoExtraInfo", "VideoExtraInfo", "filePath", "fileSize"},
    {"Index02_TextExtraInfo", "Texts", "filePath", "fileSize"},
    {"Index04_Thumbnails", "Thumbnails", "content_id", "filePath"},
    {"Index05_Audio_Album", "Audio_Album", "audio_id"},
    {"Index06_Audio_Genres", "Audio_Genres", "audio_id"},
    {"Index07_Audio_Ratings", "Audio_Ratings", "audio_id"},
    {"Index08_Video_Chapters", "Chapters", "video_id"},
    {"Index09_Video_Summaries", "Summaries", "video_id"},
    {"Index10_Image_Faces", "Faces", "image_id"},
};

// Trigger name and its table, in creation order. These three tables are the ones whose inserts are
// refused without a parent row, which ChildRowsNeedTheirParentRow tries out.
const std::vector<std::vector<std::string>> kExpectedTriggers = {
    {"AudioExtraInfo_bi_fk_Audios", "AudioExtraInfo"},
    {"Faces_bi_fk_Images", "Faces"},
    {"Chapters_bi_fk_Videos", "Chapters"},
};

// Every row of a query as "a|b|c" texts.
std::vector<std::string> rowsOf(sqlite3 *db, const std::string &sql) {
  std::vector<std::string> rows;
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    // A query that doesn't compile marks the test as failed but doesn't stop it; the caller goes
    // on with an empty list.
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    return rows;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const unsigned char *text = sqlite3_column_text(stmt, i);
      // The text is copied at once, since SQLite's pointer lasts only until the next step. A NULL
      // value becomes the word "NULL", and the bar goes before each column but the first, so a
      // trigger row reads "Faces_bi_fk_Images|Faces".
      row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char *>(text) : "NULL");
    }
    rows.push_back(row);
  }
  // The statement has to be finalized before the connection closes, because sqlite3_close refuses
  // while statements are still open.
  sqlite3_finalize(stmt);
  return rows;
}

// Spells a column the way ExpectedTable does, so that the two compare as plain strings. For
// Audio_Genres.id SQLite gives the type INTEGER and the three flags set, which makes "id integer
// PK AI NN". A failed lookup gives a text that matches no expected column, so it shows up in the
// comparison.
std::string describeColumn(sqlite3 *db, const std::string &table, const std::string &column) {
  const char *type = nullptr, *collation = nullptr;
  int notNull = 0, primaryKey = 0, autoIncrement = 0;
  if (sqlite3_table_column_metadata(db, nullptr, table.c_str(), column.c_str(), &type, &collation, &notNull,
                                    &primaryKey, &autoIncrement) != SQLITE_OK)
    return "<no metadata>";
  std::string declared = type ? type : "";
  // SQLite reports the standard type names in upper case.
  for (char &c : declared) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string text = column + " " + declared;
  if (primaryKey) text += " PK";
  if (autoIncrement) text += " AI";
  if (notNull) text += " NN";
  // Only NOCASE is written out; a column with SQLite's default collation, BINARY, gets no mark.
  if (collation && std::string(collation) == "NOCASE") text += " NOCASE";
  return text;
}

// Checks the whole schema of the database file at `path`.
void expectCompleteSchema(const std::string &path) {
  // Opening read-only makes a missing file an error instead of creating an empty database in its
  // place. The fatal assertion leaves this function alone; the calling test carries on after it.
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);

  // Creation order, as SQLite recorded it; the sequence table appears with
  // the first AUTOINCREMENT table.
  std::vector<std::string> order;
  // The expected list comes to 33 names: 16 tables, the sequence table, 11 indexes, 3 triggers and
  // the 2 indexes added on open. Adding an object to the schema means adding it to the matching
  // table above, at its place in the creation order.
  for (const ExpectedTable &table : expectedTables()) {
    order.push_back(table.name);
    if (std::string(table.name) == "Audio_Genres") order.push_back("sqlite_sequence");
  }
  for (const auto &index : kExpectedIndexes) order.push_back(index[0]);
  for (const auto &trigger : kExpectedTriggers) order.push_back(trigger[0]);
  // The indexes that every open adds come last.
  for (const char *index : {"Index11_Albums_Title", "Index12_Audio_Album_Album"}) order.push_back(index);
  // The filter on sql drops the indexes SQLite makes by itself for primary keys, which have no SQL
  // text. Rows of sqlite_master ordered by rowid give the order of creation in a new file.
  EXPECT_EQ(rowsOf(db, "SELECT name FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid;"), order);

  for (const ExpectedTable &table : expectedTables()) {
    SCOPED_TRACE(table.name);
    std::vector<std::string> columns;
    for (const std::string &name : rowsOf(db, std::string("SELECT name FROM pragma_table_info('") + table.name + "');"))
      columns.push_back(describeColumn(db, table.name, name));
    EXPECT_EQ(columns, table.columns);
    std::set<std::string> keys;
    for (const std::string &row : rowsOf(db, std::string("SELECT \"from\" || '>' || \"table\" || '.' || \"to\", "
                                                         "on_update, on_delete FROM pragma_foreign_key_list('") +
                                                 table.name + "');")) {
      // A row reads "album_id>Albums.id|CASCADE|CASCADE". The part before the first bar is the key
      // that goes into the set, and the rest, bar included, must be the two cascade actions.
      keys.insert(row.substr(0, row.find('|')));
      EXPECT_EQ(row.substr(row.find('|')), "|CASCADE|CASCADE") << row;
    }
    EXPECT_EQ(keys, table.foreignKeys);
  }

  for (const auto &index : kExpectedIndexes) {
    SCOPED_TRACE(index[0]);
    // Without its name an entry is the table followed by the columns, such as "AudioExtraInfo",
    // "filePath", "fileSize". The actual list is put together in the same shape, with the columns
    // in index order, so one comparison covers both table and columns.
    std::vector<std::string> expected(index.begin() + 1, index.end());
    std::vector<std::string> actual = rowsOf(db, "SELECT tbl_name FROM sqlite_master WHERE name = '" + index[0] + "';");
    for (const std::string &column : rowsOf(db, "SELECT name FROM pragma_index_info('" + index[0] + "') ORDER BY seqno;"))
      actual.push_back(column);
    EXPECT_EQ(actual, expected);
    // Exactly one row "0" is expected: an index missing from this table would give no row, and a
    // unique one would give "1".
    EXPECT_EQ(rowsOf(db, "SELECT \"unique\" FROM pragma_index_list('" + index[1] + "') WHERE name = '" + index[0] + "';"),
              std::vector<std::string>{"0"});
  }

  std::vector<std::string> triggers;
  for (const auto &trigger : kExpectedTriggers) triggers.push_back(trigger[0] + "|" + trigger[1]);
  EXPECT_EQ(rowsOf(db, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'trigger' ORDER BY rowid;"), triggers);
  sqlite3_close(db);
}

TEST(Schema, NewDatabaseHoldsEveryTableIndexAndTrigger) {
  // Ends whatever an earlier test may have left running before the fakes are reset and a new
  // library is started.
  VelquinTerminate();
  fakes::resetFakes();
  TestLibrary library;
  ASSERT_EQ(library.init(), 0);
  // The framework is ended first, so the check reads the finished file through a connection of its
  // own.
  ASSERT_EQ(VelquinTerminate(), 0);
  expectCompleteSchema(library.dbPath());
}

class InsertChecks : public ::testing::Test {
 protected:
  // If the start fails, GoogleTest skips the test body but still calls TearDown, so the framework
  // is ended in either case.
  void SetUp() override {
    VelquinTerminate();
    fakes::resetFakes();
    ASSERT_EQ(library.init(), 0);
  }
  void TearDown() override { VelquinTerminate(); }

  static ResultCode run(const std::string &sql, std::string *log = nullptr) {
    // Starts at -1, which is none of the codes the tests expect, so a query that never ran can't
    // pass for a success.
    ResultCode result = -1;
    // Output is captured even when no log is asked for, which keeps expected error messages out of
    // the test's own output.
    std::string printed = captureStdout([&] { result = VelquinExeQuery(sql.c_str()); });
    if (log) *log = printed;
    return result;
  }

  // Each test gets its own object. It is destroyed after TearDown, so the framework has ended by
  // the time the library goes away.
  TestLibrary library;
};

// Takes each guarded table through four cases: a reference to an id that isn't there, a NULL
// reference, a reference that differs from the parent's id in case alone, and the removal of the
// parent afterwards.
TEST_F(InsertChecks, ChildRowsNeedTheirParentRow) {
  struct Guard {
    const char *child;
    const char *reference;
    const char *parent;
    const char *message;
  };
  const Guard guards[] = {
      {"AudioExtraInfo", "audio_id", "Audios",
       "INSERT statement conflicted with COLUMN REFERENCE constraint [AudioExtraInfo -> Audios]."},
      {"Faces", "image_id", "Images", "INSERT statement conflicted with COLUMN REFERENCE constraint [Faces -> Images]."},
      {"Chapters", "video_id", "Videos",
       "INSERT statement conflicted with COLUMN REFERENCE constraint [Chapters -> Videos]."},
  };
  for (const Guard &g : guards) {
    SCOPED_TRACE(g.child);
    std::string child = std::string(g.child), parent = g.parent, ref = g.reference;
    // The parent table holds 'Other-1' while the child asks for 'Key-1', so the refusal shows that
    // the id itself is looked up, not merely whether the parent table has rows.
    std::string log;
    // The failed insert leaves the surrounding transaction open.
    EXPECT_EQ(run("BEGIN; INSERT INTO " + parent + " (id) VALUES ('Other-1'); INSERT INTO " + child + " (" + ref +
                      ") VALUES ('Key-1');",
                  &log),
              15);
    EXPECT_EQ(log, std::string("@# SQLite3 Execute Error : ") + g.message + "\n");
    EXPECT_EQ(run("COMMIT;"), 0);
    // The one row is 'Other-1': the refusal undid the child's insert but not the insert before it,
    // and COMMIT then kept that.
    EXPECT_EQ(library.queryCount("SELECT count(*) FROM " + parent), 1);
    // An ordinary SQL foreign key lets a NULL reference through; this check refuses it with the
    // same code and message.
    EXPECT_EQ(run("INSERT INTO " + child + " (" + ref + ") VALUES (NULL);", &log), 15);
    EXPECT_EQ(log, std::string("@# SQLite3 Execute Error : ") + g.message + "\n");

    EXPECT_EQ(run("INSERT INTO " + parent + " (id) VALUES ('Key-1');"), 0);
    // The parent's id compares without regard to letter case.
    EXPECT_EQ(run("INSERT INTO " + child + " (" + ref + ") VALUES ('key-1');"), 0);
    // Deleting the parent leaves the child: the declared foreign keys are
    // not enforced.
    EXPECT_EQ(run("DELETE FROM " + parent + ";"), 0);
    // The one row left is 'key-1', which also shows that neither refused insert stored anything.
    EXPECT_EQ(library.queryCount("SELECT count(*) FROM " + child), 1);
  }
}

TEST_F(InsertChecks, OtherTablesTakeRowsWithoutTheirParent) {
  // Apart from Thumbnails, which declares no foreign key, these tables name a parent that has no
  // rows here, and the inserts still succeed. The last two share a path but need different ids,
  // since video_id is the primary key.
  for (const char *sql : {"INSERT INTO VideoExtraInfo (video_id) VALUES ('v');",
                          "INSERT INTO ImageExtraInfo (image_id) VALUES ('i');",
                          "INSERT INTO Summaries (video_id) VALUES ('v');",
                          "INSERT INTO Audio_Genres (audio_id) VALUES ('a');",
                          "INSERT INTO Audio_Ratings (audio_id) VALUES ('a');",
                          "INSERT INTO Audio_Album (album_id, audio_id) VALUES ('b', 'a');",
                          "INSERT INTO AlbumExtraInfo (album_id) VALUES ('b');",
                          "INSERT INTO Thumbnails (content_id, width, height) VALUES ('v', 1, 1);",
                          // Nothing makes a path unique.
                          "INSERT INTO VideoExtraInfo (video_id, filePath) VALUES ('v2', '/m/a.mp4');",
                          "INSERT INTO VideoExtraInfo (video_id, filePath) VALUES ('v3', '/m/a.mp4');"}) {
    EXPECT_EQ(run(sql), 0) << sql;
  }
  // Each statement leaves out one required column: height, content_id and the id of Texts. The
  // last matters because SQLite allows NULL in a text primary key unless the column is also
  // declared NOT NULL.
  for (const char *sql : {"INSERT INTO Thumbnails (content_id, width) VALUES ('v', 1);",
                          "INSERT INTO Thumbnails (width, height) VALUES (1, 1);",
                          "INSERT INTO Texts (filePath) VALUES ('/m/a.txt');"}) {
    EXPECT_EQ(run(sql), 15) << sql;  // NOT NULL
  }
}

// Creation with a text that SQLite refuses to compile; the refusal comes
// from an authorizer that the test puts on the framework's connections.
class FailingCreation : public ::testing::Test {
 protected:
  // Unlike InsertChecks, this doesn't start the framework: a test has to place its denials before
  // the connection that creates the file is opened.
  void SetUp() override {
    VelquinTerminate();
    fakes::resetFakes();
  }
  void TearDown() override { VelquinTerminate(); }

  // Returns the code of the start and puts everything it printed into log, so a test can check
  // both from a single start.
  ResultCode start(std::string *log) {
    ResultCode result = -1;
    *log = captureStdout([&] { result = VelquinInit(library.configPath().c_str(), nullptr); });
    return result;
  }

  TestLibrary library;
};

TEST_F(FailingCreation, LastTextFailingDeletesTheNewFile) {
  std::string log;
  {
    // The hooks live in a block of their own, so the start further down runs without the denial
    // and can create the full schema.
    ConnectionHooks hooks;
    // This trigger is the last of the three and is created after all tables and indexes, so
    // everything else has been run by the time it is refused.
    hooks.deny("Chapters_bi_fk_Videos");
    EXPECT_EQ(start(&log), 15);
  }
  // The order is part of the check: the compile error, the rollback and the deletion of the file
  // must follow one another with nothing in between.
  const std::string expected = "@#@# (TABLE_VIDEO_OPTIMIZATION) sqlite3_prepare(): Error: not authorized\n"
                               "@#@# (TABLE_VIDEO_OPTIMIZATION) ROLLBACK \n"
                               "\n@#@# Deleting Abnormally Generated DB " +
                               library.dbPath() + "\n";
  EXPECT_NE(log.find(expected), std::string::npos) << log;
  EXPECT_EQ(log.find("@#@# ("), log.find(expected));  // no other labelled text failed
  // An incomplete file must not stay behind, or the next start would find a database that lacks
  // the trigger.
  EXPECT_FALSE(pathExists(library.dbPath()));
  EXPECT_EQ(VelquinAPI(6, nullptr), 2);

  // The next start creates the file anew.
  ASSERT_EQ(VelquinInit(library.configPath().c_str(), nullptr), 0);
  ASSERT_EQ(VelquinTerminate(), 0);
  // The full check shows that the failed attempt left nothing that changes the next creation.
  expectCompleteSchema(library.dbPath());
}

// SQLite refuses to change the synchronous setting inside the creation's
// transaction, so the first text already fails and ends it: every later text
// runs on its own, and one failing leaves the others in place.
TEST_F(FailingCreation, OtherTextsFailingPrintTheirLabelsOnlyAndCreationGoesOn) {
  std::string log;
  {
    ConnectionHooks hooks;
    // With the synchronous setting as text 1 and the 16 tables as texts 2 to 17, the first index
    // is text 18. Index04_Thumbnails is the fifth index, hence text 22.
    hooks.deny("Index01_AudioExtraInfo");  // text 18, no label
    hooks.deny("Index04_Thumbnails");      // text 22
    EXPECT_EQ(start(&log), 0);
  }
  // The whole output is compared, so the refusal of the unlabelled text 18 must print nothing at
  // all. The start still returns 0, unlike when the last text fails.
  EXPECT_EQ(log,
            "@#@# (THUMBNAILS_INDEX) sqlite3_prepare(): Error: not authorized\n"
            "@#@# (THUMBNAILS_INDEX) ROLLBACK \n");
  ASSERT_EQ(VelquinTerminate(), 0);
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(library.dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // A full schema has 33 named objects by this count: 16 tables, 11 indexes, 3 triggers, the
  // sequence table and 2 indexes added on open. Without the two denied indexes, 31 are left.
  EXPECT_EQ(rowsOf(db, "SELECT count(*) FROM sqlite_master WHERE sql IS NOT NULL;"),
            std::vector<std::string>{"31"});  // 31 objects, the sequence table, two added on open, less the two denied
  // The trigger comes after both denied indexes in the creation order, so finding it shows that
  // creation went on past each refusal to the end.
  EXPECT_EQ(rowsOf(db, "SELECT name FROM sqlite_master WHERE name IN ('Index01_AudioExtraInfo', "
                       "'Index04_Thumbnails', 'Chapters_bi_fk_Videos');"),
            std::vector<std::string>{"Chapters_bi_fk_Videos"});
  sqlite3_close(db);
}

}  // namespace
}  // namespace velquin::testing
