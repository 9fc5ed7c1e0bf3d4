// The host's ".xml" companion: its values override the tags, its mood is
// stored, and a companion that cannot be read leaves the tags in place.
#include <gtest/gtest.h>

#include "audio_test_support.h"

namespace velquin::testing {
namespace {

class AudioCompanion : public ExtractorTest {
 protected:
  void SetUp() override {
    ExtractorTest::SetUp();
    track = library.file("song.mp3");
    ASSERT_TRUE(makeTrack(track, {{"title", "Tag title"}, {"artist", "Tag artist"}, {"album", "Tag album"},
                                  {"genre", "Rock"}, {"track", "1"}}));
  }
  std::string audioValue(const std::string &column) {
    return queryText("SELECT a." + column + " FROM Audios a JOIN AudioExtraInfo e ON e.audio_id = a.id;");
  }
  std::string track;
};

TEST_F(AudioCompanion, ItsValuesOverrideTheTagsAndItsMoodIsStored) {
  std::string xml = library.file("song.xml");
  writeText(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<velquin-audio>\n"
            "  <title>  Host title &amp; more </title>\n"
            "  <album>Host album</album><albumArtist>Host artist</albumArtist><trackNo>7</trackNo>\n"
            "  <genre>Blues</genre><genre>Soul</genre>\n"
            "  <rating>4</rating><mood>3</mood>\n"
            "  <composer></composer><unknown>ignored</unknown>\n"
            "</velquin-audio>\n");
  // The companion may come before the track in the vector.
  ASSERT_EQ(import(0, {xml, track}), 0);
  EXPECT_EQ(audioValue("title"), "Host title & more");
  EXPECT_EQ(audioValue("performer"), "Tag artist");  // not in the companion
  EXPECT_EQ(audioValue("composer"), "<null>");       // an empty element overrides nothing
  EXPECT_EQ(audioValue("mood"), "3");
  EXPECT_EQ(audioValue("preference"), "80");
  EXPECT_EQ(queryText("SELECT title || '|' || artistName FROM Albums;"), "Host album|Host artist");
  EXPECT_EQ(queryText("SELECT trackNo FROM Audio_Album;"), "7");
  auto genres = queryRows("SELECT genreSystem, genres FROM Audio_Genres ORDER BY id;");
  ASSERT_EQ(genres.size(), 2u);
  EXPECT_EQ(genres[0][0].value_or(""), "XML");
  EXPECT_EQ(genres[0][1].value_or(""), "Blues");
  EXPECT_EQ(genres[1][1].value_or(""), "Soul");
  EXPECT_EQ(queryText("SELECT ratingSystem || '=' || ratingValue FROM Audio_Ratings;"), "XML rating=4");
}

TEST_F(AudioCompanion, AValueInSeveralPiecesIsStoredWhole) {
  // Writers split a CDATA section at each "]]>" of the text; a comment or a
  // CDATA section inside a value leaves the text around it in pieces too.
  std::string xml = library.file("song.xml");
  writeText(xml,
            "<velquin-audio>\n"
            "  <title> Tom <![CDATA[&]]> Jerry </title>\n"
            "  <lyrics><![CDATA[a]]]]><![CDATA[>b c]]></lyrics>\n"
            "  <album>Rock<!-- live -->Roll</album>\n"
            "  <genre>Blues<!-- 1 --> Rock</genre>\n"
            "</velquin-audio>\n");
  ASSERT_EQ(import(0, {track, xml}), 0);
  EXPECT_EQ(audioValue("title"), "Tom & Jerry");
  EXPECT_EQ(audioValue("lyrics"), "a]]>b c");
  EXPECT_EQ(queryText("SELECT title FROM Albums;"), "RockRoll");
  EXPECT_EQ(queryText("SELECT genres FROM Audio_Genres;"), "Blues Rock");
}

struct CompanionCase {
  const char *name;
  const char *content;  // null: the companion file does not exist
  ResultCode result;
  const char *title, *mood;
};

TEST_F(AudioCompanion, ACompanionThatCannotBeUsedLeavesTheTags) {
  const CompanionCase cases[] = {
      {"not well-formed", "<velquin-audio><title>Host</velquin-audio>", VELQUIN_IMPORTED_PARTLY, "Tag title", "<null>"},
      {"another root", "<other><title>Host</title><mood>2</mood></other>", VELQUIN_IMPORTED_PARTLY, "Tag title",
       "<null>"},
      {"missing", nullptr, VELQUIN_IMPORTED_PARTLY, "Tag title", "<null>"},
      {"mood out of range", "<velquin-audio><title>Host</title><mood>9</mood></velquin-audio>", 0, "Host", "<null>"},
      {"mood not a number", "<velquin-audio><mood>3a</mood></velquin-audio>", 0, "Tag title", "<null>"},
  };
  for (const CompanionCase &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(VelquinExeQuery("DELETE FROM Audios; DELETE FROM AudioExtraInfo;"), 0);
    std::string xml = library.file(std::string(c.name) + ".xml");
    if (c.content) writeText(xml, c.content);
    EXPECT_EQ(import(0, {track, xml}), c.result);
    EXPECT_EQ(audioValue("title"), c.title);
    EXPECT_EQ(audioValue("mood"), c.mood);
  }
}

}  // namespace
}  // namespace velquin::testing
