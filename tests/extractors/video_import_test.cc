// The video extractor run through the framework's import on the corpus and
// on clips made with ffmpeg, its rows read back and compared with what
// ffprobe reports, its thumbnail and key-frame files read back from disk.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>

#include "test_library.h"
#include "velquin.h"
#include "video_image_checks.h"

namespace velquin::testing {
namespace {

// Lower case with the dot, since corpusFiles compares them with lowerExtension's result:
// "CLIP.MP4" matches ".mp4".
const std::set<std::string> kVideoExtensions = {".mp4", ".mov", ".mkv", ".avi", ".asf", ".wmv", ".flv", ".m4v"};
constexpr uint64_t kImportThreshold = 10000;  // the framework imports only larger videos

// The lookups start from the file path: VideoExtraInfo gives the video_id, and that id selects the
// rows in Videos, Thumbnails and Chapters. Paths are put between single quotes in SQL and shell
// text, so names chosen by tests must contain none.
class VideoImportTest : public ExtractorImportTest {
 protected:
  VideoImportTest() : ExtractorImportTest("VideoImport", kImportThreshold) {}

  std::string idOf(const std::string &path) {
    return library.queryValue("SELECT video_id FROM VideoExtraInfo WHERE filePath='" + path + "';");
  }
  std::string videoValue(const std::string &path, const std::string &column) {
    return library.queryValue("SELECT " + column + " FROM Videos WHERE id='" + idOf(path) + "';");
  }
  std::string extraValue(const std::string &path, const std::string &column) {
    return library.queryValue("SELECT " + column + " FROM VideoExtraInfo WHERE filePath='" + path + "';");
  }
  std::string thumbnailValue(const std::string &path, const std::string &column) {
    return library.queryValue("SELECT " + column + " FROM Thumbnails WHERE content_id='" + idOf(path) + "';");
  }
  // `number` counts from 1 in order of startPoint, so 2 becomes OFFSET 1. Chapters that share a
  // start have no fixed order here. `column` may be an SQL expression, which lets one call fetch
  // several columns joined with ||.
  std::string chapterValue(const std::string &path, int number, const std::string &column) {
    return library.queryValue("SELECT " + column + " FROM Chapters WHERE video_id='" + idOf(path) +
                              "' ORDER BY startPoint LIMIT 1 OFFSET " + std::to_string(number - 1) + ";");
  }

  // A 4-second clip, 640x360 at 25 frames a second with a key frame every
  // second, and a mono sine tone; `extra` adds inputs and options.
  std::string makeClip(const std::string &name, const std::string &extraInputs = "",
                       const std::string &extraOptions = "") {
    std::string path = library.file(name);
    // The two generated sources are inputs 0 and 1, so the first of `extraInputs` is input 2, the
    // number callers use in their -map options. The check is EXPECT because gtest's ASSERT macros
    // need a function that returns void.
    EXPECT_TRUE(runTool("ffmpeg -y -v error -f lavfi -i testsrc2=s=640x360:r=25:d=4 -f lavfi -i sine=d=4 " +
                        extraInputs + " -map 0:v -map 1:a -c:v libx264 -preset ultrafast -g 25 -c:a aac " +
                        extraOptions + " '" + path + "'"));
    return path;
  }

  // Puts the header line before `lines`, whose fields are separated by tabs: kind, start,
  // duration, name. A test that wants a sidecar without its header calls writeText instead.
  void writeSidecar(const std::string &path, const std::string &lines) { writeText(path, "VELQUIN-MTA 1\n" + lines); }
};

// Passes over attached pictures: ffprobe lists cover art as a video stream too, and its codec and
// size are not the video's.
std::optional<nlohmann::json> firstStream(const nlohmann::json &probe, const char *type) {
  for (const auto &stream : probe["streams"]) {
    // The contains test comes first because operator[] on a const json object requires the key to
    // exist.
    if (stream["codec_type"] == type && !(stream.contains("disposition") && stream["disposition"]["attached_pic"] == 1))
      return stream;
  }
  return std::nullopt;
}

TEST_F(VideoImportTest, CorpusVideosMatchFfprobe) {
  if (!haveCorpus()) GTEST_SKIP() << "no media corpus";
  nlohmann::json ffprobe = expectedReport("ffprobe.json");
  int checked = 0;
  for (const std::string &relative : corpusFiles("video", kVideoExtensions)) {
    SCOPED_TRACE(relative);
    std::string path = linkedCorpusFile(library, relative);
    // The report is keyed by the corpus path, not by the link. Here operator[] adds a null entry
    // for an unknown key, and reading "streams" from it then throws, so a corpus video needs its
    // entry in ffprobe.json.
    const nlohmann::json &probe = ffprobe[relative];
    ResultCode result = importAnySize(path);
    ASSERT_TRUE(result == 0 || result == VELQUIN_IMPORTED_PARTLY) << result;
    ++checked;

    auto video = firstStream(probe, "video");
    auto audio = firstStream(probe, "audio");
    EXPECT_EQ(videoValue(path, "vcodec"), video ? (*video)["codec_name"].get<std::string>() : "<null>");
    EXPECT_EQ(videoValue(path, "acodec"), audio ? (*audio)["codec_name"].get<std::string>() : "<null>");
    if (video) {
      EXPECT_EQ(videoValue(path, "width"), std::to_string((*video)["width"].get<int>()));
      EXPECT_EQ(videoValue(path, "height"), std::to_string((*video)["height"].get<int>()));
    }
    if (audio) {
      EXPECT_EQ(videoValue(path, "nrAudioChannels"), std::to_string((*audio)["channels"].get<int>()));
    }
    if (probe["format"].contains("duration")) {
      // ffprobe gives seconds as text while playLength is in milliseconds: "12.5" is compared with
      // 12500, give or take 50.
      double seconds = std::stod(probe["format"]["duration"].get<std::string>());
      EXPECT_NEAR(std::stod(videoValue(path, "playLength")), seconds * 1000, 50);
    }
    if (probe["format"].contains("tags") && probe["format"]["tags"].contains("title")) {
      EXPECT_EQ(videoValue(path, "title"), probe["format"]["tags"]["title"].get<std::string>());
    }

    const nlohmann::json chapters = probe.value("chapters", nlohmann::json::array());
    // ASSERT rather than EXPECT: the loop below reads rows by position, and a missing row would
    // hand std::stod text that is not a number.
    ASSERT_EQ(library.queryCount("SELECT count(*) FROM Chapters WHERE video_id='" + idOf(path) + "';"),
              static_cast<int64_t>(chapters.size()));
    for (std::size_t i = 0; i < chapters.size(); ++i) {
      double start = std::stod(chapters[i]["start_time"].get<std::string>());
      double end = std::stod(chapters[i]["end_time"].get<std::string>());
      EXPECT_NEAR(std::stod(chapterValue(path, static_cast<int>(i + 1), "startPoint")), start * 1000, 1);
      // The report gives an end time but the row holds a duration, hence the subtraction; 1 ms of
      // slack absorbs rounding.
      EXPECT_NEAR(std::stod(chapterValue(path, static_cast<int>(i + 1), "duration")), (end - start) * 1000, 1);
      EXPECT_EQ(chapterValue(path, static_cast<int>(i + 1), "name"), chapters[i]["tags"]["title"].get<std::string>());
    }

    // Every readable video stream gives a thumbnail of its display shape.
    if (result == 0) {
      auto facts = readJpeg(thumbnailValue(path, "filePath"));
      ASSERT_TRUE(facts && facts->complete);
      EXPECT_LE(std::max(facts->width, facts->height), 320);
      EXPECT_EQ(thumbnailValue(path, "resolution"), std::to_string(facts->width) + "x" + std::to_string(facts->height));
    }
  }
  // Without a minimum, an empty or nearly empty video folder would let the test pass with little
  // or nothing compared.
  EXPECT_GE(checked, 10);
  expectThumbnailsMatchRows(library);
}

TEST_F(VideoImportTest, ContainerTagsStreamsAndChaptersAreStoredWithPictures) {
  std::string meta = library.file("meta.txt");
  writeText(meta,
            ";FFMETADATA1\ntitle=Generated clip\nartist=Jane Doe\ngenre=Documentary\ncopyright=CC0\n"
            "director=Sam Director\nactor=Ann Actor\ncountry=France\ncity=Paris\ndate=2021-05-06\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Opening\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=4000\ntitle=Middle – Ünï\n");
  std::string subtitles = library.file("subs.srt");
  writeText(subtitles, "1\n00:00:00,500 --> 00:00:01,500\nHello\n");
  // Inputs 0 and 1 come from makeClip, so meta.txt is input 2 and subs.srt is inputs 3 and 4, read
  // twice to give two subtitle streams. Only the first gets a title, so both caption forms appear
  // below: "eng (English SDH)" and plain "fre".
  std::string path = makeClip("clip.mkv", "-i '" + meta + "' -i '" + subtitles + "' -i '" + subtitles + "'",
                              "-map 3 -map 4 -map_metadata 2 -map_chapters 2 -c:s srt -metadata:s:s:0 language=eng "
                              "-metadata:s:s:0 title='English SDH' -metadata:s:s:1 language=fre");
  ASSERT_EQ(import({path}), 0);

  // Some tags are stored under another name: artist is read back as creator here, and actor as
  // casting below.
  const std::map<std::string, std::string> kVideo = {
      {"title", "Generated clip"}, {"creator", "Jane Doe"}, {"genre", "Documentary"}, {"copyright", "CC0"},
      {"date", "2021-05-06"},      {"width", "640"},        {"height", "360"},        {"vcodec", "h264"},
      {"acodec", "aac"},           {"nrAudioChannels", "1"}};
  for (const auto &[column, value] : kVideo) EXPECT_EQ(videoValue(path, column), value) << column;
  EXPECT_NEAR(std::stod(videoValue(path, "playLength")), 4000, 100);
  EXPECT_GT(std::stoll(videoValue(path, "bitrate")), 0);
  const std::map<std::string, std::string> kExtra = {
      {"director", "Sam Director"}, {"casting", "Ann Actor"}, {"gpsCountry", "France"}, {"gpsCity", "Paris"},
      {"captions", "eng (English SDH); fre"}, {"fileMediaType", "video/x-matroska"}, {"fileName", "clip.mkv"}};
  for (const auto &[column, value] : kExtra) EXPECT_EQ(extraValue(path, column), value) << column;

  // The longer side is brought down to 320, so 640x360 is halved.
  EXPECT_EQ(thumbnailValue(path, "resolution"), "320x180");
  EXPECT_EQ(std::filesystem::path(thumbnailValue(path, "filePath")).filename().string(), idOf(path) + ".jpg");

  // Chapters in milliseconds, each with a key frame of its own: the second
  // chapter's is the key frame at 2 s, not the one at 0 s before it.
  struct Chapter {
    const char *name;
    const char *start;
    const char *duration;
  };
  // The second chapter runs from 1500 to 4000 in meta.txt, so its stored duration is 2500.
  const Chapter kChapters[] = {{"Opening", "0", "1500"}, {"Middle – Ünï", "1500", "2500"}};
  std::vector<std::string> keyFrames;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chapterValue(path, i + 1, "name"), kChapters[i].name);
    EXPECT_EQ(chapterValue(path, i + 1, "startPoint"), kChapters[i].start);
    EXPECT_EQ(chapterValue(path, i + 1, "duration"), kChapters[i].duration);
    EXPECT_EQ(chapterValue(path, i + 1, "mediaPositionType"), "1");
    keyFrames.push_back(chapterValue(path, i + 1, "keyFrameUri"));
    auto facts = readJpeg(keyFrames.back());
    ASSERT_TRUE(facts && facts->complete);
    EXPECT_EQ(facts->width, 320);
    EXPECT_EQ(facts->height, 180);
  }
  // The test picture changes with time, so differing file contents show that the chapters did not
  // get the same frame.
  EXPECT_NE(readText(keyFrames[0]), readText(keyFrames[1]));

  // The framework's deletion finds every file through the rows.
  ArgVector remove({path});
  EXPECT_EQ(VelquinAPI(VELQUIN_CMD_DELETE, remove.get()), 0);
  // One thumbnail and two key frames were written, so an empty directory shows that deletion
  // followed the Chapters rows as well as the Thumbnails row.
  EXPECT_TRUE(filesIn(library.thumbnailDir()).empty());
}

TEST_F(VideoImportTest, SidecarChaptersAndSummariesAreRead) {
  std::string withChapters = library.file("chapters.txt");
  writeText(withChapters, ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=4000\ntitle=Authored\n");
  // Times are a start and a duration in milliseconds: First covers 0 to 2000, Second 2000 to 4000,
  // and the summary 500 to 1500.
  const std::string kGood = "chapter\t0\t2000\tFirst\nchapter\t2000\t2000\tSecond\nsummary\t500\t1000\tHighlight\n";
  struct Case {
    const char *name;
    bool containerChapters;
    const char *sidecarWhere;  // "beside", "vector", "bad" (beside, unreadable) or "none"
    ResultCode result;
    std::vector<std::string> chapters;
    int64_t summaries;
  };
  // The cases fix the precedence: a sidecar named in the import vector beats one beside the video,
  // and the container's own chapters beat the sidecar's, whose summary is still stored. An
  // unreadable sidecar costs only its own contents: the video is kept and the import counts as
  // partly done.
  const Case kCases[] = {
      {"beside.mp4", false, "beside", 0, {"First", "Second"}, 1},
      {"vector.mp4", false, "vector", 0, {"First", "Second"}, 1},
      {"authored.mkv", true, "beside", 0, {"Authored"}, 1},
      {"damaged.mp4", false, "bad", VELQUIN_IMPORTED_PARTLY, {}, 0},
      {"plain.mp4", false, "none", 0, {}, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = c.containerChapters ? makeClip(c.name, "-i '" + withChapters + "'", "-map_chapters 2")
                                           : makeClip(c.name);
    std::vector<std::string> args = {path};
    std::string where = c.sidecarWhere;
    // The suffix is added to the whole file name: beside.mp4.mta, not beside.mta.
    if (where == "beside") writeSidecar(path + ".mta", kGood);
    if (where == "bad") writeText(path + ".mta", "chapter\t0\t10\tNo header\n");
    if (where == "vector") {
      // Named in the vector, it wins over one lying beside the video.
      writeSidecar(library.file("elsewhere.mta"), kGood);
      writeSidecar(path + ".mta", "chapter\t0\t4000\tIgnored\n");
      args.push_back(library.file("elsewhere.mta"));
    }
    ASSERT_EQ(import(args), c.result);
    std::string id = idOf(path);
    EXPECT_EQ(library.queryCount("SELECT count(*) FROM Chapters WHERE video_id='" + id + "';"),
              static_cast<int64_t>(c.chapters.size()));
    for (std::size_t i = 0; i < c.chapters.size(); ++i) {
      EXPECT_EQ(chapterValue(path, static_cast<int>(i + 1), "name"), c.chapters[i]);
      EXPECT_NE(chapterValue(path, static_cast<int>(i + 1), "keyFrameUri"), "<null>");
    }
    EXPECT_EQ(library.queryCount("SELECT count(*) FROM Summaries WHERE video_id='" + id + "';"), c.summaries);
    if (c.summaries > 0) {
      // keyFrameUri goes through ifnull because || with a NULL operand gives NULL. The "none" at
      // the end shows that a summary gets no key frame, unlike a chapter.
      EXPECT_EQ(library.queryValue("SELECT startPoint || '/' || duration || '/' || name || '/' || "
                                   "ifnull(keyFrameUri, 'none') FROM Summaries WHERE video_id='" + id + "';"),
                "500/1000/Highlight/none");
    }
  }
  expectThumbnailsMatchRows(library);
}

TEST_F(VideoImportTest, SidecarTimesAtTheEndOfTheirRangeAreStoredAsWritten) {
  // The sidecar lies beside the video, where anyone may plant one.
  std::string path = makeClip("far.mp4");
  // This is the largest signed 64-bit value, so adding start and duration in int64_t would
  // overflow. Both lie far past the end of the 4-second clip and must still be stored.
  writeSidecar(path + ".mta", "chapter\t9223372036854775807\t9223372036854775807\tFar\n");
  ASSERT_EQ(import({path}), 0);
  // SQLite joins the numbers as text, so the digits are compared exactly; std::stod, used for
  // times elsewhere, would round them.
  EXPECT_EQ(chapterValue(path, 1, "startPoint || '/' || duration || '/' || name"),
            "9223372036854775807/9223372036854775807/Far");
}

TEST_F(VideoImportTest, TurnedVideoGetsAnUprightThumbnail) {
  // 640 x 360 with red, green / blue, white quadrants (every frame a key
  // frame, so that the file passes the import's size threshold), marked to
  // be shown turned a quarter clockwise, as phones record portrait video.
  std::string path = library.file("portrait.mp4");
  std::string quadrant = ":s=320x180:d=2";
  // Each hstack joins two 320x180 quadrants into a 640x180 row, and vstack puts the rows one above
  // the other.
  ASSERT_TRUE(runTool("ffmpeg -y -v error -f lavfi -i 'color=red" + quadrant + "[a];color=lime" + quadrant +
                      "[b];color=blue" + quadrant + "[c];color=white" + quadrant +
                      "[d];[a][b]hstack[t];[c][d]hstack[u];[t][u]vstack' -c:v libx264 -g 1 -pix_fmt yuv420p '" +
                      path + "'"));
  // Only the metadata is changed; the coded frames stay landscape, so an upright thumbnail shows
  // that the rotation was applied.
  ASSERT_TRUE(runTool("exiftool -overwrite_original -Rotation=90 '" + path + "'"));
  ASSERT_EQ(import({path}), 0);
  // The stored size is the coded one, as ffprobe reports it.
  EXPECT_EQ(videoValue(path, "width"), "640");
  // Turned, the picture is 360x640, and bringing its longer side to 320 gives 180x320.
  EXPECT_EQ(thumbnailValue(path, "resolution"), "180x320");
  std::vector<unsigned char> rgb = decodeToRgb(thumbnailValue(path, "filePath"));
  // The test must stop here on a wrong size, since colour() indexes the buffer without a bounds
  // check.
  ASSERT_EQ(rgb.size(), 180u * 320 * 3);
  auto colour = [&](int x, int y) {
    // Rows are 180 pixels of 3 bytes, so (45, 80) starts at byte (80 * 180 + 45) * 3 = 43335.
    const unsigned char *p = &rgb[(static_cast<std::size_t>(y) * 180 + x) * 3];
    // White is tested first because it would also pass the test for red. A limit of 200 rather
    // than 255 leaves room for compression loss.
    if (p[0] > 200 && p[1] > 200 && p[2] > 200) return 'w';
    return p[0] > 200 ? 'r' : p[1] > 200 ? 'g' : p[2] > 200 ? 'b' : '?';
  };
  // The points are the centres of the four 90x160 quadrants in reading order. A quarter turn
  // clockwise takes blue from bottom left to top left, red to top right, white to bottom left and
  // green to bottom right.
  EXPECT_EQ(std::string({colour(45, 80), colour(135, 80), colour(45, 240), colour(135, 240)}), "brwg");
}

TEST_F(VideoImportTest, AudioOnlyContainerIsImportedWithoutThumbnail) {
  std::string path = library.file("sound.mp4");
  // Three seconds at 64 kbit/s come to about 24000 bytes, above the import threshold.
  ASSERT_TRUE(runTool("ffmpeg -y -v error -f lavfi -i sine=d=3 -c:a aac -b:a 64k '" + path + "'"));
  // Sound without a picture counts as partly imported, yet the Videos and VideoExtraInfo rows are
  // kept.
  EXPECT_EQ(import({path}), VELQUIN_IMPORTED_PARTLY);
  EXPECT_EQ(videoValue(path, "acodec"), "aac");
  EXPECT_EQ(videoValue(path, "vcodec"), "<null>");
  EXPECT_EQ(videoValue(path, "width"), "<null>");
  EXPECT_EQ(thumbnailValue(path, "filePath"), "<none>");
  EXPECT_EQ(extraValue(path, "fileMediaType"), "video/mp4");
}

TEST_F(VideoImportTest, AnEarlierMissingOrEmptyVideoPathDoesNotStandInForTheImportedOne) {
  std::string real = makeClip("real.mp4");
  std::string empty = library.file("empty.mp4");
  writeText(empty, "");
  // The framework passes over both and imports the third path.
  ASSERT_EQ(import({library.file("missing.mp4"), empty, real}), 0);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM VideoExtraInfo;"), 1);
  EXPECT_EQ(extraValue(real, "fileName"), "real.mp4");
  EXPECT_EQ(videoValue(real, "vcodec"), "h264");
}

TEST_F(VideoImportTest, TheExtensionThatTellsADemuxersFormatsApartIsTheClassifiedOne) {
  // The framework takes "mov" for the extension of "c.mov." as of "c.mov".
  for (const char *name : {"c.mov", "c.mov."}) {
    SCOPED_TRACE(name);
    // The clip is made under a plain name and then renamed, because ffmpeg picks the container
    // from the extension and "c.mov." offers it none.
    std::string made = makeClip("made.mov"), path = library.file(name);
    std::filesystem::rename(made, path);
    ASSERT_EQ(import({path}), 0);
    // ffmpeg reads MOV and MP4 with the same demuxer, so getting video/quicktime rather than
    // video/mp4 depends on the extension.
    EXPECT_EQ(extraValue(path, "fileMediaType"), "video/quicktime");
  }
}

TEST_F(VideoImportTest, NonVideoFileWritesNothing) {
  // 50000 bytes is above kImportThreshold, so the file is not passed over for its size.
  std::string path = library.media("noise.mp4", 50000);
  EXPECT_EQ(import({path}), 21);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM Videos;"), 0);
  EXPECT_EQ(library.queryCount("SELECT count(*) FROM VideoExtraInfo;"), 0);
  EXPECT_TRUE(filesIn(library.thumbnailDir()).empty());
}

TEST_F(VideoImportTest, AFailedRowLeavesNeitherRowsNorPictures) {
  // The thumbnail row is written last, after the chapters with their key
  // frames: refusing it must undo every row and remove every picture.
  ASSERT_EQ(VelquinExeQuery("CREATE TRIGGER refuse BEFORE INSERT ON Thumbnails BEGIN "
                            "SELECT RAISE(ABORT, 'refused'); END;"),
            0);
  std::string meta = library.file("meta.txt");
  writeText(meta, ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\ntitle=A\n"
                  "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=4000\ntitle=B\n");
  std::string path = makeClip("refused.mkv", "-i '" + meta + "'", "-map_chapters 2");
  // RAISE(ABORT) makes the insert itself fail, which must come back as a database failure and not
  // as a partly imported video.
  EXPECT_EQ(import({path}), VELQUIN_DB_FAILURE);
  for (const char *table : {"Videos", "VideoExtraInfo", "Chapters", "Summaries"})
    EXPECT_EQ(library.queryCount(std::string("SELECT count(*) FROM ") + table + ";"), 0) << table;
  EXPECT_TRUE(filesIn(library.thumbnailDir()).empty());
}

TEST_F(VideoImportTest, BrokenVideosAreRefusedOrTakenWithoutHalfWrittenState) {
  if (!haveCorpus()) GTEST_SKIP() << "no media corpus";
  // These files go straight to the entry point, so those of 10000 bytes or less are tested too.
  expectBrokenFilesRefusedOrWhole(kVideoExtensions, "Videos", "VideoExtraInfo", "video_id");
}

}  // namespace
}  // namespace velquin::testing
