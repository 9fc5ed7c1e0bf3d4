/*
 * Prepares a small fixed library for the query tests and runs the tool against it. The constructor
 * first lets the tool create its configuration and database, then inserts the rows straight
 * through SQLite, so no media file is read. After that, run() starts the tool in the same home,
 * and names() goes through run() to turn a listing into file names. The calls on one object share
 * that home, so whatever a command changed there would be seen by the next.
 */
#include "query_library.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>

namespace velquin::testing {

namespace {

// Every row of the library, in the schema's own column names. Ids are
// short texts: the framework never makes them, and show takes prefixes.
constexpr const char *kRows = R"SQL(
INSERT INTO Albums (id, title, date, artistName, genres) VALUES
  ('alb-harbour', 'Harbour Lights', '2019', 'Velvet Tide', 'Ambient'),
  ('alb-signal', 'Signal Path', '2021', 'The Quiet Engines', 'Electronic');
INSERT INTO Audios (id, title, date, playLength, performer, mood, bitrate) VALUES
  ('aud-low', 'Low Water', '2019', '97', 'Velvet Tide', 1, 96000),
  ('aud-lantern', 'Lantern', '2019-06-01', '96502', 'Velvet Tide', 5, 128000),
  ('aud-carrier', 'Carrier', '1995', '940', 'The Quiet Engines', 3, 96000),
  ('aud-morning', 'Morning Road', NULL, '185000', 'Mara Quint', NULL, NULL);
INSERT INTO AudioExtraInfo (audio_id, fileName, filePath, fileSize, fileMediaType, modificationDate) VALUES
  ('aud-low', '01 Low Water.mp3', '/lib/music/01 Low Water.mp3', '1000', 'audio/mpeg', '2024-01-01 10:00:00'),
  ('aud-lantern', '02 Lantern.mp3', '/lib/music/02 Lantern.mp3', '20000', 'audio/mpeg', '2024-01-01 10:00:01'),
  ('aud-carrier', 'carrier.flac', '/lib/music/carrier.flac', '300', 'audio/flac', '2024-01-01 10:00:02'),
  ('aud-morning', 'morning.ogg', '/lib/music/morning.ogg', '4000000', 'audio/ogg', '2024-01-01 10:00:03');
INSERT INTO Audio_Album (album_id, audio_id, trackNo) VALUES
  ('alb-harbour', 'aud-lantern', 2), ('alb-harbour', 'aud-low', 1), ('alb-signal', 'aud-carrier', 1);
INSERT INTO Audio_Genres (genreSystem, genres, audio_id) VALUES
  ('ID3v2', 'Ambient', 'aud-low'), ('ID3v2', 'Ambient', 'aud-lantern'), ('Xiph', 'Folk', 'aud-morning');
INSERT INTO Images (id, width, height, date, description, artist, color, composition, gpsLatitude) VALUES
  ('img-harbour', 640, 480, '2023-05-01 09:12:30', 'Boats at dawn', 'Sample Photographer', 9, 5, 43.2965),
  ('img-dunes', 320, 240, '2023:01:09 19:31:10', NULL, NULL, 7, NULL, NULL);
INSERT INTO ImageExtraInfo (image_id, fileName, filePath, fileSize, fileMediaType, modificationDate) VALUES
  ('img-harbour', 'harbour.jpg', '/lib/photos/harbour.jpg', '64497', 'image/jpeg', '2024-01-02 08:00:00'),
  ('img-dunes', 'dunes.png', '/lib/photos/dunes.png', '5000', 'image/png', '2024-01-02 08:00:01');
INSERT INTO Videos (id, title, playLength, width, height, bitrate) VALUES
  ('vid-walk', 'Walk, "the" tour' || char(10) || 'second line', 3000, 160, 120, 50000);
INSERT INTO VideoExtraInfo (video_id, fileName, filePath, fileSize, fileMediaType, modificationDate) VALUES
  ('vid-walk', 'walkthrough.mp4', '/lib/videos/walkthrough.mp4', '27561', 'video/mp4', '2024-01-03 12:00:00');
INSERT INTO Texts (id, fileName, filePath, fileSize, fileMediaType, modificationDate) VALUES
  ('txt-notes', 'notes.txt', '/lib/documents/notes.txt', '197', 'text/plain', '2024-01-04 00:00:00');
)SQL";

}  // namespace

QueryLibrary::QueryLibrary() {
  // The tool creates the configuration and the database on first use.
  ToolRun first = home_.run({"stats"});
  // An EXPECT, since gtest's fatal assertions cannot be used in a constructor: a failure is
  // recorded and the steps below still run.
  EXPECT_EQ(first.exitCode, 0) << first.err;
  sqlite3 *db = nullptr;
  std::string path = home_.path("data/velquin/library.db");
  // sqlite3_open creates a missing file, so a wrong file name would pass here and fail at the
  // inserts, for want of tables.
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK) << path;
  char *error = nullptr;
  // Runs the statements in turn and stops at the first that fails. The error text stays null on
  // success, and sqlite3_free accepts null.
  EXPECT_EQ(sqlite3_exec(db, kRows, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  // Closed before any query runs, so this connection holds no lock while the tool has the database
  // open.
  sqlite3_close(db);
}

ToolRun QueryLibrary::run(const std::vector<std::string> &arguments, int columns) const {
  // A copy, so that COLUMNS is set for this run and not for later ones.
  std::vector<std::string> environment = home_.environment();
  if (columns > 0) environment.push_back("COLUMNS=" + std::to_string(columns));
  return runProgram(toolBinary(), arguments, environment, home_.root());
}

std::vector<std::string> QueryLibrary::names(const std::vector<std::string> &arguments) const {
  std::vector<std::string> command{"ls", "-f", "$name"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ToolRun listed = run(command);
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  std::vector<std::string> lines;
  std::istringstream in(listed.out);
  // The final newline adds no empty entry, and empty output gives an empty list, which is how a
  // query without matches is expected.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace velquin::testing
