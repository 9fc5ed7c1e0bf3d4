// Albums at level 2 of the contract are one folder's album: a title and
// album artist (or, without one, just the folder) in one folder or its disc
// folders, of one year; a MusicBrainz album id decides where tagged. At
// level 1 the original grouping (by title and album artist) stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "audio_test_support.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

using Tags = std::map<std::string, std::string>;

struct Track {
  std::string name;  // under the library
  Tags tags;
  char level1;  // tracks with the same letter share an album at that level
  char level2;
};

Tags album(const std::string &title, const std::string &albumArtist, const std::string &date,
           const std::string &artist = {}) {
  Tags tags{{"album", title}, {"date", date}, {"title", "t"}};
  if (!albumArtist.empty()) tags["album_artist"] = albumArtist;
  tags["artist"] = artist.empty() ? albumArtist : artist;
  return tags;
}

Tags withMusicBrainzId(Tags tags, const std::string &id) {
  tags["MUSICBRAINZ_ALBUMID"] = id;  // a Vorbis comment in FLAC, a TXXX frame's description in MP3 reads the same
  return tags;
}

const char kFirstRelease[] = "0f0e0d0c-1111-4222-8333-444455556666";
const char kSecondRelease[] = "9a9b9c9d-1111-4222-8333-444455556666";

const Track kTracks[] = {
    // One artist's two albums of one title, in two folders and two years.
    {"Tide/Lanterns (1998)/01.mp3", album("Lanterns", "Tide", "1998"), 'L', 'L'},
    {"Tide/Lanterns (1998)/02.mp3", album("Lanterns", "Tide", "1998", "Tide feat. Moss"), 'L', 'L'},
    {"Tide/Lanterns (2007)/01.mp3", album("Lanterns", "Tide", "2007"), 'L', 'M'},
    // The same title and year in two folders is two albums as well.
    {"Tide/Harbor/01.mp3", album("Harbor", "Tide", "2001"), 'H', 'H'},
    {"Tide/Harbor (Remaster)/01.mp3", album("Harbor", "Tide", "2001"), 'H', 'R'},
    // Two years in one folder: two albums.
    {"Tide/Mixed/01.mp3", album("Mixed", "Tide", "1990"), 'X', 'X'},
    {"Tide/Mixed/02.mp3", album("Mixed", "Tide", "1995"), 'X', 'Y'},
    // Disc folders below the album's folder, the album's own tracks beside them.
    {"Reef/Box/CD1/01.mp3", album("Box", "Reef", "2010"), 'B', 'B'},
    {"Reef/Box/CD2/01.flac", album("Box", "Reef", "2010"), 'B', 'B'},
    {"Reef/Box/Disc 3/01.mp3", album("Box", "Reef", "2010"), 'B', 'B'},
    {"Reef/Box/disk-4 (bonus)/01.mp3", album("Box", "Reef", "2010"), 'B', 'B'},
    {"Reef/Box/booklet.mp3", album("Box", "Reef", "2010"), 'B', 'B'},
    // A folder whose name only starts like one is a folder of its own.
    {"Reef/Box/Discography/01.mp3", album("Box", "Reef", "2010"), 'B', 'D'},
    // A compilation without album artist in one folder is one album; its
    // performers differ.
    {"Mix/Now 42/01.mp3", album("Now 42", "", "2020", "P1"), 'N', 'N'},
    {"Mix/Now 42/02.flac", album("Now 42", "", "2020", "P2"), 'N', 'N'},
    {"Mix/Now 42/CD2/03.mp3", album("Now 42", "", "2020", "P3"), 'O', 'N'},
    // Two "Greatest Hits" of Various Artists in two folders.
    {"VA/Greatest Hits (2001)/01.mp3", album("Greatest Hits", "Various Artists", "2001", "P1"), 'G', 'G'},
    {"VA/Greatest Hits (2001)/02.mp3", album("Greatest Hits", "Various Artists", "2001", "P2"), 'G', 'G'},
    {"VA/Greatest Hits (2021)/01.mp3", album("Greatest Hits", "Various Artists", "2021", "P3"), 'G', 'V'},
    // The MusicBrainz album id decides: one id across two folders is one
    // album, two ids in one folder are two.
    {"Moss/Set/01.flac", withMusicBrainzId(album("Set", "Moss", "2015"), kFirstRelease), 'S', 'S'},
    {"Moss/Set (other rip)/01.flac", withMusicBrainzId(album("Set", "Moss", "2015"), kFirstRelease), 'S', 'S'},
    {"Moss/Set/02.flac", withMusicBrainzId(album("Set", "Moss", "2015"), kSecondRelease), 'S', 'T'},
    {"Moss/Set/03.mp3", withMusicBrainzId(album("Set", "Moss", "2015"), kSecondRelease), 'S', 'T'},
};

class FolderAlbums : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    library_ = new TestLibrary();
    for (const Track &track : kTracks) {
      std::string path = library_->file(track.name);
      fs::create_directories(fs::path(path).parent_path());
      ASSERT_TRUE(makeTrack(path, track.tags)) << track.name;
    }
  }
  static void TearDownTestSuite() {
    delete library_;
    library_ = nullptr;
  }
  void TearDown() override { VelquinTerminate(); }

  static std::string albumOf(const std::string &path) {
    return queryText(
        "SELECT aa.album_id FROM Audio_Album aa JOIN AudioExtraInfo e ON e.audio_id = aa.audio_id "
        "WHERE e.filePath = " +
        sqlLiteral(path) + ";");
  }

  // Imports every track with `command` and checks that the letters of the
  // level make the albums.
  static void expectAlbums(int32_t command, char Track::*letter) {
    for (const Track &track : kTracks) {
      ArgVector args{library_->file(track.name)};
      ASSERT_EQ(VelquinAPI(command, args.get()), 0) << track.name;
    }
    std::map<char, std::string> albumByLetter;
    std::set<std::string> albums;
    for (const Track &track : kTracks) {
      std::string album = albumOf(library_->file(track.name));
      ASSERT_EQ(album.size(), 36u) << track.name;
      auto [it, first] = albumByLetter.emplace(track.*letter, album);
      EXPECT_EQ(it->second, album) << track.name << " is not on the album of its letter " << track.*letter;
      EXPECT_TRUE(albums.insert(album).second || !first) << track.name << " joined another letter's album";
    }
    EXPECT_EQ(rowCount("Albums"), static_cast<int64_t>(albumByLetter.size()));
  }

  static void restart(bool extended) {
    VelquinTerminate();
    fs::remove(library_->dbPath());
    ASSERT_EQ(extended ? library_->initExtended() : library_->init(), 0);
  }

  static TestLibrary *library_;
};

TestLibrary *FolderAlbums::library_ = nullptr;

TEST_F(FolderAlbums, AtLevelTwoAnAlbumIsOneFoldersAlbum) {
  // Command 0 commits each track; command 9 leaves the earlier ones in the
  // host's open transaction, where the next track must find them as well.
  for (int32_t command : {0, 9}) {
    SCOPED_TRACE(command);
    restart(/*extended=*/true);
    expectAlbums(command, &Track::level2);
    if (command == 9) {
      EXPECT_EQ(VelquinAPI(10, nullptr), 2);
    }
  }
}

TEST_F(FolderAlbums, AtLevelOneTheOriginalGroupingStays) {
  restart(/*extended=*/false);
  expectAlbums(0, &Track::level1);
}

// The level is the host's of this start: a framework started again after a
// level-2 session groups as level 1 until it is asked for level 2 again.
TEST_F(FolderAlbums, EveryStartBeginsWithTheOriginalGrouping) {
  restart(/*extended=*/true);
  restart(/*extended=*/false);
  expectAlbums(0, &Track::level1);
}

}  // namespace
}  // namespace velquin::testing
