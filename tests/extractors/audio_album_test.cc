// Albums across tracks: found again by title and album artist, whether the
// earlier tracks were committed or still sit in the host's open
// transaction, and given their artwork once, from an embedded picture or a
// cover file beside the tracks.
#include <gtest/gtest.h>

#include <filesystem>

#include "audio_test_support.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

class AudioAlbums : public ExtractorTest {
 protected:
  std::string albumOf(const std::string &path) {
    return queryText("SELECT aa.album_id FROM Audio_Album aa JOIN AudioExtraInfo e ON e.audio_id = aa.audio_id "
                     "WHERE e.filePath = " + sqlLiteral(path) + ";");
  }
  std::string trackNoOf(const std::string &path) {
    return queryText("SELECT aa.trackNo FROM Audio_Album aa JOIN AudioExtraInfo e ON e.audio_id = aa.audio_id "
                     "WHERE e.filePath = " + sqlLiteral(path) + ";");
  }
  std::string artworkOf(const std::string &albumId) {
    return queryText("SELECT artwork FROM Albums WHERE id = " + sqlLiteral(albumId) + ";");
  }
  std::vector<std::string> thumbnailFiles() {
    std::vector<std::string> files;
    if (!fs::exists(library.thumbnailDir())) return files;
    // The library's marker (one library to a directory) is the framework's.
    for (const auto &entry : fs::directory_iterator(library.thumbnailDir()))
      if (entry.path().filename() != ".velquin-library") files.push_back(entry.path().string());
    return files;
  }
};

std::string readAll(const std::string &path) { return readText(path); }

TEST_F(AudioAlbums, TracksShareTheirAlbumAndEachAlbumGetsOneArtworkFile) {
  // Command 0 commits every file; command 9 keeps them all in the host's
  // transaction, where the next track must still find the album.
  for (int32_t command : {0, 9}) {
    SCOPED_TRACE(command);
    VelquinTerminate();
    fs::remove_all(library.root() + "/music");
    fs::remove(library.dbPath());
    fs::remove_all(library.thumbnailDir());  // made again by the first artwork
    ASSERT_EQ(library.init(), 0);

    std::string cover = library.file("embedded.jpg"), laterCover = library.file("later.jpg");
    ASSERT_TRUE(makeCoverJpeg(cover, "red"));
    ASSERT_TRUE(makeCoverJpeg(laterCover, "green"));
    std::string dirA = library.root() + "/music/a/", dirB = library.root() + "/music/b/";
    fs::create_directories(dirA);
    fs::create_directories(dirB);
    ASSERT_TRUE(makeCoverJpeg(dirB + "Folder.JPG", "blue"));
    const std::map<std::string, std::string> albumA = {{"album", "Shared"}, {"album_artist", "X"}};
    auto tags = [](std::map<std::string, std::string> base, const std::string &title, const std::string &track) {
      base["title"] = title;
      base["track"] = track;
      return base;
    };
    std::string a1 = dirA + "01.mp3", a2 = dirA + "02.flac", other = dirA + "03.mp3", b1 = dirB + "01.mp3";
    ASSERT_TRUE(makeTrack(a1, tags(albumA, "One", "1/2"), cover));
    ASSERT_TRUE(makeTrack(a2, tags(albumA, "Two", "2/2"), laterCover));
    // The same title under another album artist is another album.
    ASSERT_TRUE(makeTrack(other, {{"album", "Shared"}, {"album_artist", "Y"}, {"title", "Three"}, {"track", "3"}}));
    ASSERT_TRUE(makeTrack(b1, {{"album", "Beside"}, {"artist", "Z"}, {"title", "Four"}, {"track", "1"}}));

    for (const std::string &path : {a1, a2, other, b1}) EXPECT_EQ(import(command, {path}), 0) << path;

    std::string albumShared = albumOf(a1);
    EXPECT_EQ(albumShared.size(), 36u);
    EXPECT_EQ(albumOf(a2), albumShared);
    EXPECT_NE(albumOf(other), albumShared);
    EXPECT_EQ(trackNoOf(a1), "1");
    EXPECT_EQ(trackNoOf(a2), "2");
    EXPECT_EQ(rowCount("Albums"), 3);
    EXPECT_EQ(rowCount("AlbumExtraInfo"), 3);
    // Without an album artist the album is keyed by the performer.
    EXPECT_EQ(queryText("SELECT artistName FROM Albums WHERE id = " + sqlLiteral(albumOf(b1)) + ";"), "Z");

    // Both tracks of "Shared" by X carry a picture; the first one's is
    // written, and only once.
    std::string artwork = artworkOf(albumShared);
    ASSERT_NE(artwork, "<null>");
    EXPECT_EQ(fs::path(artwork).parent_path(), fs::path(library.thumbnailDir()));
    EXPECT_NE(fs::path(artwork).filename().string().find(albumShared), std::string::npos);
    EXPECT_EQ(readAll(artwork), readAll(cover));

    // The cover beside the track (its name in any letter case) is copied,
    // never named in place: deleting the album deletes the file that
    // Albums.artwork names.
    std::string besideArtwork = artworkOf(albumOf(b1));
    ASSERT_NE(besideArtwork, "<null>");
    EXPECT_NE(besideArtwork, dirB + "Folder.JPG");
    EXPECT_EQ(readAll(besideArtwork), readAll(dirB + "Folder.JPG"));

    EXPECT_EQ(artworkOf(albumOf(other)), "<null>");
    EXPECT_EQ(thumbnailFiles().size(), 2u);
    if (command == 9) {
      EXPECT_EQ(VelquinAPI(10, nullptr), 2);
    }
  }
}

}  // namespace
}  // namespace velquin::testing
