// What one audio import stores, format by format, and what it answers when
// the file or the database lets it down.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio_test_support.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

class AudioValues : public ExtractorTest {
 protected:
  // The named columns of the file's Audios row.
  Row audioRow(const std::string &path, const std::string &columns) {
    auto rows = queryRows("SELECT " + columns + " FROM Audios a JOIN AudioExtraInfo e ON e.audio_id = a.id "
                          "WHERE e.filePath = " + sqlLiteral(path) + ";");
    return rows.size() == 1 ? rows[0] : Row{};
  }
  std::string audioIdOf(const std::string &path) {
    return queryText("SELECT audio_id FROM AudioExtraInfo WHERE filePath = " + sqlLiteral(path) + ";");
  }
};

struct FormatCase {
  const char *file;
  const char *genreSystem;
  const char *mediaType;
};

TEST_F(AudioValues, EveryFormatStoresItsTagsPropertiesAndGenresUnderItsTagSystem) {
  // ffmpeg writes ID3v2 into MP3, Vorbis comments into FLAC and Ogg, an
  // ilst into M4A, ASF attributes into WMA and a RIFF INFO list into WAV.
  const FormatCase cases[] = {
      {"t.mp3", "ID3v2", "audio/mpeg"},   {"t.flac", "Xiph", "audio/flac"},   {"t.ogg", "Xiph", "audio/ogg"},
      {"t.m4a", "MP4", "audio/mp4"},      {"t.wma", "ASF", "audio/x-ms-wma"}, {"t.wav", "RIFF", "audio/x-wav"},
  };
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = library.file(c.file);
    ASSERT_TRUE(makeTrack(path, {{"title", "Tïtle ✓"}, {"artist", "Performer"}, {"genre", "Jazz"}}));
    ASSERT_EQ(import(0, {path}), 0);
    Row row = audioRow(path, "a.title, a.performer, a.playLength, a.nrAudioChannels, a.bitrate, e.fileMediaType, "
                             "e.fileSize, e.fileName");
    ASSERT_EQ(row.size(), 8u);
    EXPECT_EQ(row[0].value_or("<null>"), "Tïtle ✓");
    EXPECT_EQ(row[1].value_or("<null>"), "Performer");
    int playLength = std::stoi(row[2].value_or("0"));
    EXPECT_NEAR(playLength, 1000, 120);  // a one-second tone, give or take the encoder's padding
    EXPECT_EQ(row[3].value_or("<null>"), "2");
    EXPECT_GE(std::stoll(row[4].value_or("0")), 8000);  // bits per second, not kbit/s
    EXPECT_EQ(row[5].value_or("<null>"), c.mediaType);
    EXPECT_EQ(row[6].value_or("<null>"), std::to_string(fs::file_size(path)));
    EXPECT_EQ(row[7].value_or("<null>"), c.file);
    auto genres = queryRows("SELECT genreSystem, genres FROM Audio_Genres WHERE audio_id = " +
                            sqlLiteral(audioIdOf(path)) + ";");
    ASSERT_EQ(genres.size(), 1u);
    EXPECT_EQ(genres[0][0].value_or("<null>"), c.genreSystem);
    EXPECT_EQ(genres[0][1].value_or("<null>"), "Jazz");
  }
}

// An ID3v2.3 tag with one POPM frame, in front of an MPEG stream.
std::string id3v23WithPopm(const std::string &email, unsigned char rating) {
  std::string body = email + '\0' + static_cast<char>(rating) + std::string(4, '\0');
  std::string frame = "POPM";
  uint32_t size = static_cast<uint32_t>(body.size());
  for (int shift : {24, 16, 8, 0}) frame += static_cast<char>((size >> shift) & 0xFF);
  frame += std::string(2, '\0') + body;
  std::string tag = "ID3";
  tag += '\x03';
  tag += std::string(2, '\0');
  uint32_t tagSize = static_cast<uint32_t>(frame.size());  // synchsafe: 7 bits a byte
  for (int shift : {21, 14, 7, 0}) tag += static_cast<char>((tagSize >> shift) & 0x7F);
  return tag + frame;
}

struct RatingCase {
  const char *file;
  std::map<std::string, std::string> tags;  // ffmpeg -metadata
  std::string popmEmail;                    // with a POPM frame instead when set
  unsigned char popmRating;
  const char *system, *value, *preference;
};

TEST_F(AudioValues, RatingsBecomeRatingRowsAndThePreference) {
  const RatingCase cases[] = {
      {"stars.flac", {{"RATING", "4"}}, "", 0, "Xiph RATING", "4", "80"},
      {"percent.ogg", {{"RATING", "65"}}, "", 0, "Xiph RATING", "65", "65"},
      {"fraction.flac", {{"FMPS_RATING", "0.5"}}, "", 0, "Xiph FMPS_RATING", "0.5", "50"},
      {"popm.mp3", {}, "someone@example.org", 255, "POPM someone@example.org", "255", "100"},
      // POPM 0 means "not rated": a row, but no preference.
      {"unrated.mp3", {}, "x@example.org", 0, "POPM x@example.org", "0", "<null>"},
  };
  for (const RatingCase &c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = library.file(c.file);
    if (c.popmEmail.empty()) {
      ASSERT_TRUE(makeTrack(path, c.tags));
    } else {
      std::string stream = library.file("stream.mp3");
      ASSERT_TRUE(runFfmpeg("-f lavfi -i sine=duration=1 -id3v2_version 0 '" + stream + "'"));
      std::ofstream(path, std::ios::binary) << id3v23WithPopm(c.popmEmail, c.popmRating) << readText(stream);
    }
    ASSERT_EQ(import(0, {path}), 0);
    std::string id = audioIdOf(path);
    auto ratings = queryRows("SELECT ratingSystem, ratingValue FROM Audio_Ratings WHERE audio_id = " + sqlLiteral(id) + ";");
    ASSERT_EQ(ratings.size(), 1u);
    EXPECT_EQ(ratings[0][0].value_or("<null>"), c.system);
    EXPECT_EQ(ratings[0][1].value_or("<null>"), c.value);
    EXPECT_EQ(queryText("SELECT preference FROM Audios WHERE id = " + sqlLiteral(id) + ";"), c.preference);
  }
}

TEST_F(AudioValues, AFileTagLibCannotReadIsStoredFromItsFileFactsAlone) {
  std::string path = library.media("noise.mp3", 4096);  // a byte pattern, no MPEG frame in it
  setModificationTime(path, 1700000000);
  ASSERT_EQ(import(0, {path}), VELQUIN_IMPORTED_PARTLY);
  Row row = audioRow(path, "a.title, a.playLength, e.fileName, e.fileSize, e.fileMediaType, e.modificationDate");
  ASSERT_EQ(row.size(), 6u);
  EXPECT_FALSE(row[0]);
  EXPECT_FALSE(row[1]);
  EXPECT_EQ(row[2].value_or("<null>"), "noise.mp3");
  EXPECT_EQ(row[3].value_or("<null>"), "4096");
  EXPECT_EQ(row[4].value_or("<null>"), "audio/mpeg");
  EXPECT_EQ(row[5].value_or("<null>"), "2023-11-14 22:13:20");
  // Stored means unchanged from now on: the next import skips it.
  EXPECT_EQ(import(0, {path}), VELQUIN_UNCHANGED);
}

TEST_F(AudioValues, ContentDecidesWhenTheExtensionMisleads) {
  // MPEG frames in a ".wav": TagLib's WAV reader refuses it, the content
  // test finds the MPEG stream and its ID3v2 tag.
  std::string mp3 = library.file("real.mp3"), path = library.file("misnamed.wav");
  ASSERT_TRUE(makeTrack(mp3, {{"title", "Hidden"}}));
  fs::copy_file(mp3, path);
  ASSERT_EQ(import(0, {path}), 0);
  EXPECT_EQ(audioRow(path, "a.title")[0].value_or("<null>"), "Hidden");
}

TEST_F(AudioValues, AnEarlierMissingAudioPathDoesNotStandInForTheImportedOne) {
  std::string real = library.file("real.mp3");
  ASSERT_TRUE(makeTrack(real, {{"title", "Real"}}));
  // The framework passes over the missing file and imports the second.
  ASSERT_EQ(import(0, {library.file("missing.mp3"), real}), 0);
  EXPECT_EQ(audioRow(real, "a.title")[0].value_or("<null>"), "Real");
  EXPECT_EQ(rowCount("AudioExtraInfo"), 1);
}

TEST_F(AudioValues, APathEndingInADotIsTypedByTheExtensionBeforeTheDot) {
  // The framework takes "mp3" for the extension of "t.mp3." and hands the
  // file to this extractor as an MP3.
  std::string made = library.file("t.mp3"), path = made + ".";
  ASSERT_TRUE(makeTrack(made, {{"title", "Dotted"}}));
  fs::rename(made, path);
  ASSERT_EQ(import(0, {path}), 0);
  Row row = audioRow(path, "a.title, e.fileMediaType");
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row[0].value_or("<null>"), "Dotted");
  EXPECT_EQ(row[1].value_or("<null>"), "audio/mpeg");
}

TEST_F(AudioValues, AFileThatCannotBeReadFailsWithoutRows) {
  // A directory with an audio name has a size, so the framework hands it
  // on; it cannot be opened as a file.
  std::string path = library.file("folder.mp3");
  fs::create_directories(path);
  writeFile(path + "/inside", 2000);
  ASSERT_EQ(import(0, {path}), 21);
  EXPECT_EQ(rowCount("Audios"), 0);
  EXPECT_EQ(rowCount("AudioExtraInfo"), 0);
}

TEST_F(AudioValues, ADatabaseFailureLeavesNoRowAndNoArtworkFile) {
  std::string cover = library.file("cover.jpg"), path = library.file("music/t.mp3");
  fs::create_directories(library.file("music"));
  ASSERT_TRUE(makeCoverJpeg(cover));
  ASSERT_TRUE(makeTrack(path, {{"title", "T"}, {"album", "A"}, {"genre", "Jazz"}, {"track", "1"}}, cover));
  // The last row of the file, written after the artwork, is refused.
  ASSERT_EQ(VelquinExeQuery("CREATE TRIGGER refuse BEFORE INSERT ON Audio_Album BEGIN "
                            "SELECT RAISE(ABORT, 'refused'); END;"),
            0);
  EXPECT_EQ(import(0, {path}), VELQUIN_DB_FAILURE);
  for (const char *table : {"Audios", "AudioExtraInfo", "Audio_Genres", "Albums", "AlbumExtraInfo"})
    EXPECT_EQ(rowCount(table), 0) << table;
  bool anyFile = false;  // the library's marker (one library to a directory) aside
  if (fs::exists(library.thumbnailDir()))
    for (const auto &entry : fs::directory_iterator(library.thumbnailDir()))
      anyFile = anyFile || entry.path().filename() != ".velquin-library";
  EXPECT_FALSE(anyFile);

  ASSERT_EQ(VelquinExeQuery("DROP TRIGGER refuse;"), 0);
  EXPECT_EQ(import(0, {path}), 0);
  EXPECT_EQ(rowCount("Audio_Album"), 1);
}

}  // namespace
}  // namespace velquin::testing
