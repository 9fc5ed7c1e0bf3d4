/*
 * Seeds the database before each test and gives the tests two views of it. The read helper goes
 * through VelquinRead and copies the host's table into a ReadResult, while the image helpers and
 * columnOf run their own SQLite statements on the connection from VelquinGetDBInst. Those images
 * render values with their storage class, so a test can take one before a change, edit the cells
 * it expects to differ and compare it with one taken afterwards.
 */
#include "records_fixture.h"

#include <sqlite3.h>

#include <cstdio>

namespace velquin::testing {
namespace {

// Every table, every column: distinct values, a few NULLs in editable
// columns, and reals that 15 digits do not hold.
constexpr const char kSeed[] = R"SQL(
INSERT INTO Audios VALUES ('a1','Song','2020','Desc','ISRC1','240','Perf','Comp','Writ','120','Owner','1999','en',3,4,'2',NULL,'Lyrics',320);
INSERT INTO Audios VALUES ('ids/a2.mp3','Other','2021','D2','ISRC2','200','P2','C2','W2','90','O2','2000','de',1,2,'1','bm2','L2',128);
INSERT INTO Audios (id, title) VALUES ('a3','Quoted');
INSERT INTO AudioExtraInfo VALUES ('a1','tagA','song.mp3','/lib/song.mp3','4096','audio/mpeg','ws1','2024-01-01 10:00:00',NULL,7,'2024-01-02 03:04:05');
INSERT INTO AudioExtraInfo VALUES ('ids/a2.mp3','tagB','other.mp3','/lib/other.mp3','2048','audio/mpeg','ws2','2024-02-01 10:00:00','0',8,'2024-02-02 03:04:05');
INSERT INTO AudioExtraInfo (audio_id, fileName, filePath) VALUES ('a3','it''s.mp3','/lib/it''s.mp3');
INSERT INTO Audio_Genres VALUES (NULL,'id3','Rock','a1'), (NULL,'mb','Indie','a1'), (NULL,'id3','Jazz','ids/a2.mp3'), (NULL,'mb','Soul','ids/a2.mp3');
INSERT INTO Audio_Ratings VALUES (NULL,'stars','4','a1'), (NULL,'likes','9','a1'), (NULL,'stars','2','ids/a2.mp3');
INSERT INTO Albums VALUES ('4a1f0c2e-7b3d-4e5f-9a6b-1c2d3e/f.jpg','Album','/t/art.jpg','2001','5','(c) A','Artist','amg1',NULL);
INSERT INTO Albums VALUES ('b2000000-0000-4000-8000-0000000a.mp3','Album Two','/t/art2.jpg','2002','3','(c) B','Artist Two','amg2','pop');
INSERT INTO AlbumExtraInfo VALUES ('4a1f0c2e-7b3d-4e5f-9a6b-1c2d3e/f.jpg','atag'), ('b2000000-0000-4000-8000-0000000a.mp3','atag2');
INSERT INTO Audio_Album VALUES ('4a1f0c2e-7b3d-4e5f-9a6b-1c2d3e/f.jpg','a1',1), ('4a1f0c2e-7b3d-4e5f-9a6b-1c2d3e/f.jpg','ids/a2.mp3',2), ('b2000000-0000-4000-8000-0000000a.mp3','a1',5);
INSERT INTO Videos VALUES ('v1','Clip','2019','VDesc',95,'vbm',1920,1080,'h264','aac',5000,2,NULL,'(c) V','2','Creator');
INSERT INTO Videos VALUES ('v2','Bare','2018','BDesc',10,NULL,640,480,'mpeg4','mp3',800,1,'doc','(c) W','1','C2');
INSERT INTO VideoExtraInfo VALUES ('v1','Cast','Dir','vtag','clip.mkv','/lib/clip.mkv','9000','video/x-matroska','caps','vws','2024-03-01 00:00:00','1',3,'NL','NH','Amsterdam','2024-03-02 00:00:00');
INSERT INTO VideoExtraInfo VALUES ('v2','Cast2','Dir2','vtag2','bare.avi','/lib/bare.avi','8000','video/avi',NULL,'vws2','2024-04-01 00:00:00','0',4,'BE','BR','Brussels','2024-04-02 00:00:00');
INSERT INTO Chapters VALUES (NULL,'v1','Chapter one','/t/k1.jpg',0,0,1000), (NULL,'v1','Chapter two','/t/k2.jpg',0,1000,2000);
INSERT INTO Summaries VALUES (NULL,'v1','Summary one','/t/s1.jpg',0,0,500);
INSERT INTO Thumbnails VALUES (NULL,'v1',160,90,'160x90','100','/t/v1.jpg'), (NULL,'i1',160,120,'160x120','200','/t/i1.jpg');
INSERT INTO Images VALUES ('i1','Pic',4000,3000,'2017','IDesc','Make','Model','Soft','Artist','(c) I',1,6,37.123456789012345,NULL,'US','CA','Cupertino','WGS-84',10,20,3,100,0.0123456789012345,2.8);
INSERT INTO Images VALUES ('i2','Other pic',800,600,'2016','I2','M2','Mo2','S2','A2','(c) J',0,1,-12.5,130.987654321098765,'AU','NT','Darwin','WGS-84',11,21,1,200,0.01,4.0);
INSERT INTO ImageExtraInfo VALUES ('i1','itag','pic.jpg','/lib/pic.jpg','5000','image/jpeg','iws','2024-05-01 00:00:00','1',2,'notes','2024-05-02 00:00:00');
INSERT INTO ImageExtraInfo VALUES ('i2','itag2','other.png','/lib/other.png','6000','image/png','iws2','2024-06-01 00:00:00',NULL,5,NULL,'2024-06-02 00:00:00');
INSERT INTO Faces VALUES (NULL,10,20,30,40,NULL,50,60,1,'i1'), (NULL,100,200,300,400,5,55,65,0,'i1'), (NULL,1,2,3,4,5,6,7,1,'i2');
INSERT INTO Texts VALUES ('t1','doc.pdf','/lib/doc.pdf','7000','application/pdf','2024-07-01 00:00:00');
)SQL";

// The tables imageOfAll walks, in this order. A table left out of this list can change without a
// comparison of whole images noticing.
constexpr const char *kTables[] = {"Audios",         "Albums",         "AlbumExtraInfo", "Audio_Album",
                                   "AudioExtraInfo", "Audio_Genres",   "Audio_Ratings",  "Images",
                                   "ImageExtraInfo", "Faces",          "Videos",         "VideoExtraInfo",
                                   "Chapters",       "Summaries",      "Thumbnails",     "Texts"};

// The storage class is asked for before the value is fetched, since SQLite's column accessors may
// convert a value and leave its type undefined. The prefix keeps classes apart: the integer 4
// becomes "i:4" and the text 4 becomes "t:4".
std::string renderValue(sqlite3_stmt *statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL: return Stored::null();
    case SQLITE_INTEGER: return Stored::integer(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: return Stored::real(sqlite3_column_double(statement, column));
    case SQLITE_TEXT:
      return Stored::text(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
    // A blob is shown by its length alone, so two blobs of equal size compare as equal.
    default: return "b:" + std::to_string(sqlite3_column_bytes(statement, column));
  }
}

}  // namespace

// An unknown column records a test failure and gives nullopt, the same value a NULL cell gives.
// After a read without a table the header is empty, so any name ends that way. A row out of range
// throws instead, from the bounds-checked access.
std::optional<std::string> ReadResult::at(int row, const std::string &column) const {
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (header[c] == column) return cells.at(row).at(c);
  }
  ADD_FAILURE() << "no column " << column;
  return std::nullopt;
}

void RecordsTest::SetUp() {
  // The base set-up has to run first, because the seed is executed through the framework. If the
  // seed fails, exec raises a fatal failure and GoogleTest skips the test body.
  FrameworkTest::SetUp();
  exec(kSeed);
}

ReadResult RecordsTest::read(ReadSelector selector, const char *path) {
  ReadResult result;
  // A sentinel shows whether the read wrote the host's pointer at all.
  static char *sentinel[1] = {nullptr};
  // The sentinel is neither null nor a table SQLite allocated, so afterwards the pointer tells
  // three outcomes apart: set to null, left alone, or a real table.
  ResultTable table = sentinel;
  // The counts go in as -1 from the defaults of ReadResult, so a count the read cleared to 0
  // differs from one it never wrote.
  result.output = captureStdout([&] { result.code = VelquinRead(selector, path, &table, &result.rows, &result.columns); });
  result.tableNull = table == nullptr;
  result.tableUntouched = table == sentinel;
  // The sentinel must not reach the copy or the release below: sqlite3_free_table may only be
  // given a table that SQLite made.
  if (table != nullptr && table != sentinel) {
    for (int32_t c = 0; c < result.columns; ++c) result.header.emplace_back(table[c]);
    for (int32_t r = 0; r < result.rows; ++r) {
      auto &row = result.cells.emplace_back();
      for (int32_t c = 0; c < result.columns; ++c) {
        // The column names fill the first row of the flat array, so data row r starts at (r + 1) *
        // columns. With the four genre columns, row 1, column 1 is entry (1 + 1) * 4 + 1 = 9.
        const char *cell = table[(r + 1) * result.columns + c];
        row.push_back(cell == nullptr ? std::nullopt : std::optional<std::string>(cell));
      }
    }
    sqlite3_free_table(table);
  }
  return result;
}

// Ordering by rowid gives rows fixed places, so a test can address the first seeded row as row 0.
// The table name is pasted into the SQL because SQLite cannot bind an identifier. If the statement
// does not prepare, the expectation fails, the loop is skipped and the image is empty.
TableImage RecordsTest::image(const std::string &table) {
  TableImage rows;
  sqlite3_stmt *statement = nullptr;
  std::string sql = "SELECT * FROM " + table + " ORDER BY rowid;";
  EXPECT_EQ(sqlite3_prepare_v2(VelquinGetDBInst(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    auto &row = rows.emplace_back();
    for (int c = 0; c < sqlite3_column_count(statement); ++c) row.push_back(renderValue(statement, c));
  }
  sqlite3_finalize(statement);
  return rows;
}

TableImage RecordsTest::imageOfAll() {
  TableImage all;
  for (const char *table : kTables) {
    // A one-cell label precedes the rows of each table, so an empty table still leaves a trace and
    // a row cannot pass for one of the neighbouring table.
    all.push_back({std::string("table ") + table});
    for (auto &row : image(table)) all.push_back(std::move(row));
  }
  return all;
}

// Hexadecimal form loses no bits, so 37.123456789012345 and its 15-digit form 37.1234567890123
// render differently.
std::string Stored::real(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "r:%a", value);
  return buffer;
}

// The statement is prepared but never stepped, since the names are known without fetching a row.
// It selects the same columns as image does, so the result indexes a row of that image: "title" in
// Videos is 1. An unknown column fails the expectation and returns -1, which a bounds-checked
// access then rejects by throwing.
int RecordsTest::columnOf(const std::string &table, const std::string &column) {
  sqlite3_stmt *statement = nullptr;
  std::string sql = "SELECT * FROM " + table + " LIMIT 0;";
  int place = -1;
  if (sqlite3_prepare_v2(VelquinGetDBInst(), sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      if (column == sqlite3_column_name(statement, c)) place = c;
    }
  }
  sqlite3_finalize(statement);
  EXPECT_GE(place, 0) << table << "." << column;
  return place;
}

}  // namespace velquin::testing
