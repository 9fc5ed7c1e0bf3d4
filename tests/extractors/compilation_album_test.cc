// A compilation (tracks of many performers in one folder, one album title,
// no album-artist tag) is one album; albums of one title by different album
// artists stay apart, even in one folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "audio_test_support.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

class CompilationAlbums : public ExtractorTest {
 protected:
  std::string albumOf(const std::string &path) {
    return queryText("SELECT aa.album_id FROM Audio_Album aa JOIN AudioExtraInfo e ON e.audio_id = aa.audio_id "
                     "WHERE e.filePath = " + sqlLiteral(path) + ";");
  }
};

TEST_F(CompilationAlbums, OneFolderOneTitleWithoutAlbumArtistIsOneAlbum) {
  struct Track {
    std::string name;  // under the library
    std::map<std::string, std::string> tags;
    char album;        // tracks with the same letter share an album
  };
  const Track tracks[] = {
      {"comp/01.mp3", {{"album", "Now 42"}, {"artist", "P1"}, {"title", "a"}}, 'C'},
      {"comp/02.flac", {{"album", "Now 42"}, {"artist", "P2"}, {"title", "b"}}, 'C'},
      {"comp/03.mp3", {{"album", "Now 42"}, {"artist", "P3"}, {"title", "c"}}, 'C'},
      {"comp/04.mp3", {{"album", "Now 42"}, {"title", "d"}}, 'C'},  // no performer either
      // A subfolder is another folder: keyed by its performer as before.
      {"comp/bonus/05.mp3", {{"album", "Now 42"}, {"artist", "P5"}, {"title", "e"}}, 'B'},
      // One title by two album artists, in one folder and in two.
      {"hits/01.mp3", {{"album", "Greatest Hits"}, {"album_artist", "A"}, {"artist", "A"}, {"title", "f"}}, 'A'},
      {"hits/02.mp3", {{"album", "Greatest Hits"}, {"album_artist", "B"}, {"artist", "B"}, {"title", "g"}}, 'D'},
      {"more/01.mp3", {{"album", "Greatest Hits"}, {"album_artist", "A"}, {"artist", "Q"}, {"title", "h"}}, 'A'},
      {"other/01.mp3", {{"album", "Greatest Hits"}, {"album_artist", "E"}, {"title", "i"}}, 'E'},
  };
  for (const Track &track : tracks) {
    fs::create_directories(fs::path(library.file(track.name)).parent_path());
    ASSERT_TRUE(makeTrack(library.file(track.name), track.tags)) << track.name;
  }
  // Command 0 commits each track; command 9 leaves the earlier ones in the
  // host's open transaction, where the next track must find them as well.
  for (int32_t command : {0, 9}) {
    SCOPED_TRACE(command);
    VelquinTerminate();
    fs::remove(library.dbPath());
    ASSERT_EQ(library.init(), 0);
    for (const Track &track : tracks) ASSERT_EQ(import(command, {library.file(track.name)}), 0) << track.name;

    std::map<char, std::string> albumByLetter;
    std::set<std::string> albums;
    for (const Track &track : tracks) {
      std::string album = albumOf(library.file(track.name));
      ASSERT_EQ(album.size(), 36u) << track.name;
      auto [it, first] = albumByLetter.emplace(track.album, album);
      EXPECT_EQ(it->second, album) << track.name;
      albums.insert(album);
    }
    EXPECT_EQ(albums.size(), albumByLetter.size());  // different letters, different albums
    EXPECT_EQ(rowCount("Albums"), static_cast<int64_t>(albumByLetter.size()));
    if (command == 9) {
      EXPECT_EQ(VelquinAPI(10, nullptr), 2);
    }
  }
}

}  // namespace
}  // namespace velquin::testing
