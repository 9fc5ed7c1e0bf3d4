// Every readable file of the corpus imported by a level-2 host: none is
// refused as unsupported, and what is stored agrees with exiftool and
// ffprobe (expected/): titles, dimensions, durations and dates. The files
// of the original formats are compared in detail by the tests of each
// extractor; here the point is the formats the extended lists add.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "test_library.h"
#include "velquin.h"
#include "video_image_checks.h"

namespace velquin::testing {
namespace {

struct Entry {
  std::string relative;
  std::string kind;  // audio, image, video, text
};

std::vector<Entry> readableCorpusFiles() {
  std::vector<Entry> entries;
  std::ifstream manifest(corpusDir() + "/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);  // the header
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    Entry entry;
    std::getline(fields, entry.relative, '\t');
    std::getline(fields, entry.kind, '\t');
    if (entry.kind == "audio" || entry.kind == "image" || entry.kind == "video" || entry.kind == "text")
      entries.push_back(entry);
  }
  return entries;
}

// The extensions of the original lists: their files are compared in detail
// by the tests of each extractor.
const std::set<std::string> kOriginalExtensions = {
    ".aac",  ".ac3", ".ape", ".au",  ".dat", ".flac", ".lpcm", ".mp2",  ".mp3",  ".m4a", ".ogg",  ".ra",
    ".raw",  ".vox", ".wav", ".wma", ".w64", ".asf",  ".avi",  ".divx", ".flv",  ".f4v", ".mkv",  ".mp4",
    ".mpeg", ".mpg", ".m4v", ".mov", ".rm",  ".qt",   ".ts",   ".vob",  ".wmv",  ".3gp", ".jpg",  ".jpeg",
    ".bmp",  ".png", ".gif", ".mpo", ".txt", ".doc",  ".docx", ".ppt",  ".pptx", ".xls", ".xlsx", ".pdf"};

// Where the tools themselves disagree with what the libraries read.
bool knownDifference(const std::string &relative, const std::string &field) {
  static const std::set<std::pair<std::string, std::string>> known = {
      // A truncated copy: TagLib takes the length from the last page's
      // granule position (11.4 s), ffprobe estimates 12.7 s.
      {"audio/mutagen-example.opus", "duration"},
      // A 12 ms stub: TagLib reports no length.
      {"audio/exiftool-Opus.opus", "duration"},
  };
  return known.count({relative, field}) > 0;
}

// exiftool's "YYYY:MM:DD HH:MM:SS[...]" in the form stored.
std::string storedDateForm(const std::string &exif) {
  std::string date = exif.substr(0, 19);
  if (date.size() == 19) date[4] = date[7] = '-';
  return date;
}

class ExtendedCorpus : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(library.initExtended(), 0); }
  void TearDown() override { VelquinTerminate(); }

  // Through the framework when the file is above its kind's threshold,
  // else straight through the extractor (the framework would answer 12).
  ResultCode importFile(const std::string &path, const std::string &kind) {
    uint64_t size = std::filesystem::file_size(path);
    uint64_t needed = kind == "video" ? VELQUIN_MIN_VIDEO_BYTES : kind == "text" ? 1 : VELQUIN_MIN_AUDIO_BYTES;
    if (size >= needed) {
      ArgVector args({path});
      return VelquinAPI(VELQUIN_CMD_IMPORT, args.get());
    }
    if (kind == "audio") return audio(path);
    if (kind == "image") return image(path);
    return video(path);
  }

  std::string value(const std::string &sql) { return library.queryValue(sql); }

  TestLibrary library;
  DirectImport audio{library, "AudioImport"};
  DirectImport image{library, "ImageImport"};
  DirectImport video{library, "VideoImport"};
};

TEST_F(ExtendedCorpus, EveryReadableFileIsImportedWithTheToolsValues) {
  if (!haveCorpus()) GTEST_SKIP() << "no media corpus";
  nlohmann::json exiftool = expectedReport("exiftool.json");
  nlohmann::json ffprobe = expectedReport("ffprobe.json");
  nlohmann::json grouped = expectedReport("exiftool-G1.json");
  int imported = 0, partly = 0, newFormats = 0, compared = 0;
  for (const Entry &entry : readableCorpusFiles()) {
    SCOPED_TRACE(entry.relative);
    // No extension at all: classified by none of the lists, at any level.
    if (std::filesystem::path(entry.relative).extension().empty()) continue;
    std::string path = linkedCorpusFile(library, entry.relative);
    // libmagic's "image/svg+xml" is a document here: no library of the
    // siblings draws it.
    std::string kind = lowerExtension(path) == ".svg" ? "text" : entry.kind;
    ResultCode result = importFile(path, kind);
    EXPECT_TRUE(result == 0 || result == VELQUIN_IMPORTED_PARTLY) << result;
    if (result != 0 && result != VELQUIN_IMPORTED_PARTLY) continue;
    ++imported;
    partly += result == VELQUIN_IMPORTED_PARTLY;
    if (kOriginalExtensions.count(lowerExtension(path)) > 0) continue;
    ++newFormats;
    const nlohmann::json ex = exiftool.value(entry.relative, nlohmann::json::object());
    const nlohmann::json ff = ffprobe.value(entry.relative, nlohmann::json::object());
    std::string quoted = "'" + path + "'";

    if (kind == "image") {
      std::string id = value("SELECT image_id FROM ImageExtraInfo WHERE filePath=" + quoted + ";");
      ASSERT_NE(id, "<none>");
      if (ex.contains("ImageWidth") && ex["ImageWidth"].is_number() && ex.contains("ImageHeight")) {
        ++compared;
        EXPECT_EQ(value("SELECT width FROM Images WHERE id='" + id + "';"),
                  std::to_string(ex["ImageWidth"].get<int>()));
        EXPECT_EQ(value("SELECT height FROM Images WHERE id='" + id + "';"),
                  std::to_string(ex["ImageHeight"].get<int>()));
      }
      if (ex.contains("DateTimeOriginal") && ex["DateTimeOriginal"].is_string()) {
        ++compared;
        EXPECT_EQ(value("SELECT date FROM Images WHERE id='" + id + "';"),
                  storedDateForm(ex["DateTimeOriginal"].get<std::string>()));
      }
    }
    if (kind == "audio" || kind == "video") {
      bool audioFile = kind == "audio";
      std::string table = audioFile ? "Audios" : "Videos";
      std::string where = " WHERE id=(SELECT " +
                          std::string(audioFile ? "audio_id FROM AudioExtraInfo" : "video_id FROM VideoExtraInfo") +
                          " WHERE filePath=" + quoted + ");";
      auto column = [&](const char *name) {
        std::string sql = "SELECT ";
        sql.append(name).append(" FROM ").append(table).append(where);
        return value(sql);
      };
      ASSERT_NE(column("id"), "<none>");
      if (result == 0 && ff.contains("format") && ff["format"].contains("duration") &&
          !knownDifference(entry.relative, "duration")) {
        ++compared;
        // Either tool's estimate: they differ on some files.
        std::vector<double> expected = {std::stod(ff["format"]["duration"].get<std::string>())};
        if (ex.contains("Duration") && ex["Duration"].is_number()) expected.push_back(ex["Duration"].get<double>());
        std::string stored = column("playLength");
        EXPECT_NE(stored, "<null>") << "duration";
        if (stored == "<null>") continue;
        double seconds = std::stod(stored) / 1000.0;
        bool close = false;
        for (double tool : expected) close = close || std::fabs(seconds - tool) <= std::max(0.3, 0.05 * tool);
        EXPECT_TRUE(close) << "duration: stored " << seconds << " s, ffprobe " << expected.front() << " s";
      }
      const nlohmann::json tags =
          ff.contains("format") ? ff["format"].value("tags", nlohmann::json::object()) : nlohmann::json::object();
      for (const char *key : {"title", "TITLE"}) {
        if (!tags.contains(key) || !tags[key].is_string() || tags[key].get<std::string>().empty()) continue;
        ++compared;
        // ffprobe's title or one of exiftool's tags' (a file with several
        // tags may give each tool another).
        std::string stored = column("title");
        bool same = stored == tags[key].get<std::string>();
        if (grouped.contains(entry.relative)) {
          const nlohmann::json &groups = grouped[entry.relative];
          for (auto it = groups.begin(); it != groups.end(); ++it)
            same = same || (it.key().ends_with(":Title") && it->is_string() && it->get<std::string>() == stored);
        }
        EXPECT_TRUE(same) << "title: stored " << stored << ", ffprobe " << tags[key].get<std::string>();
        break;
      }
    }
    if (kind == "text") {
      EXPECT_EQ(value("SELECT fileSize FROM Texts WHERE filePath=" + quoted + ";"),
                std::to_string(std::filesystem::file_size(path)));
    }
  }
  // 240 readable files; one has no extension.
  EXPECT_EQ(imported, 240);
  EXPECT_GE(newFormats, 60);  // 68 in this corpus
  EXPECT_GT(compared, 60);
  std::cout << "imported " << imported << " (" << partly << " partly), " << newFormats << " of new formats, "
            << compared << " of their values compared\n";
}

TEST_F(ExtendedCorpus, WhatAFileHoldsDecidesItsStoredTypeAtLevelTwo) {
  struct Case {
    const char *name;
    const char *make;  // {out} replaced
    const char *table;
    const char *level2;  // stored at level 2
    const char *level1;  // stored by a level-1 host
  };
  const Case cases[] = {
      {"m/really-mp3.wav", "ffmpeg -v error -f lavfi -i sine=d=1 -f mp3 {out}", "AudioExtraInfo", "audio/mpeg",
       "audio/x-wav"},
      {"v/really-mp4.mkv", "ffmpeg -v error -f lavfi -i testsrc2=s=160x120:d=1 -f mp4 {out}", "VideoExtraInfo",
       "video/mp4", "video/mp4"},
      {"p/really-jpeg.png", "ffmpeg -v error -f lavfi -i testsrc2=s=320x240 -frames:v 1 -f mjpeg {out}",
       "ImageExtraInfo", "image/jpeg", "image/jpeg"},
  };
  for (int level : {2, 1}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
      std::string path = library.file(std::to_string(level) + "/" + c.name);
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::string command = c.make;
      command.replace(command.find("{out}"), 5, "'" + path + "'");
      ASSERT_TRUE(runTool(command));
      std::string kind = std::string(c.table) == "AudioExtraInfo"   ? "audio"
                         : std::string(c.table) == "VideoExtraInfo" ? "video"
                                                                    : "image";
      ResultCode result = importFile(path, kind);
      EXPECT_TRUE(result == 0 || result == VELQUIN_IMPORTED_PARTLY) << result;
      EXPECT_EQ(value(std::string("SELECT fileMediaType FROM ") + c.table + " WHERE filePath='" + path + "';"),
                level == 2 ? c.level2 : c.level1);
    }
    VelquinTerminate();  // the next start is level 1
    ASSERT_EQ(library.init(), 0);
  }
}

}  // namespace
}  // namespace velquin::testing
