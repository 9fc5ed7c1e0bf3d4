// Every audio file of the corpus imported through the framework, with the
// stored values held against what ffprobe and exiftool report for the same
// file; and every broken file that classifies as audio, each in a child
// process with a time and memory limit.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "audio_test_support.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kCorpus = VELQUIN_CORPUS_DIR;

json loadJson(const std::string &name) {
  std::ifstream in(kCorpus + "/expected/" + name);
  return json::parse(in, nullptr, false);
}

std::vector<std::string> corpusFiles(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(kCorpus + "/" + folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string lower(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Tools join several artists differently ("a;b", "a / b", "a, b", ["a",
// "b"]), and some show only one of them; a value is compared as the set of
// its parts.
std::set<std::string> partsOf(const std::string &text) {
  std::set<std::string> parts;
  std::string part;
  auto finish = [&] {
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (!part.empty()) parts.insert(part);
    part.clear();
  };
  for (char c : text) {
    if (c == ';' || c == '/' || c == ',') {
      finish();
    } else if (c != ' ' || !part.empty()) {
      part += c;
    }
  }
  finish();
  return parts;
}

bool sharePart(const std::string &a, const std::string &b) {
  std::set<std::string> left = partsOf(a), right = partsOf(b);
  for (const std::string &part : left) {
    if (right.count(part)) return true;
  }
  return false;
}

// Files on which TagLib reads what the file holds first while the tools
// take a later copy (or read what TagLib has no reader for).
struct KnownDifference {
  const char *file, *field, *why;
};
const KnownDifference kKnownDifferences[] = {
    {"taglib-duplicate_tags.wav", "*", "two ID3v2 chunks: TagLib reads the first, the tools the last"},
    {"taglib-duplicate_id3v2.mp3", "genre", "two ID3v2 tags: only ffprobe merges the second one's genre"},
    {"taglib-duplicate_id3v2.mp3", "track", "two ID3v2 tags: only ffprobe merges the second one's track"},
    {"taglib-multiple-vc.flac", "artist", "two Vorbis comments: TagLib reads the first, exiftool the last"},
    {"taglib-multiplex.ogg", "*", "a multiplexed Ogg stream, which TagLib does not open"},
};

bool knownDifference(const std::string &file, const std::string &field) {
  for (const KnownDifference &known : kKnownDifferences) {
    if (file == known.file && (std::string(known.field) == "*" || field == known.field)) return true;
  }
  return false;
}

// What the two tools say of one field: texts only (exiftool's -n turns
// ID3v1 genres into numbers, which say nothing about the name).
std::vector<std::string> expectedTexts(const json &ffprobe, const json &exiftool, const char *ffKey,
                                       const char *exifKey) {
  std::vector<std::string> texts;
  if (ffprobe.is_object() && ffprobe.contains("format") && ffprobe["format"].contains("tags")) {
    for (const auto &[key, value] : ffprobe["format"]["tags"].items()) {
      if (lower(key) == ffKey && value.is_string() && !value.get<std::string>().empty()) texts.push_back(value);
    }
  }
  if (exiftool.is_object() && exiftool.contains(exifKey)) {
    const json &value = exiftool[exifKey];
    if (value.is_string() && !value.get<std::string>().empty()) texts.push_back(value);
    if (value.is_array()) {
      std::string joined;
      for (const auto &part : value) joined += (joined.empty() ? "" : "; ") + part.get<std::string>();
      texts.push_back(joined);
    }
  }
  return texts;
}

std::vector<double> expectedDurations(const json &ffprobe, const json &exiftool) {
  std::vector<double> seconds;
  if (ffprobe.is_object() && ffprobe["format"].contains("duration"))
    seconds.push_back(std::stod(ffprobe["format"]["duration"].get<std::string>()));
  if (exiftool.is_object() && exiftool.contains("Duration") && exiftool["Duration"].is_number())
    seconds.push_back(exiftool["Duration"].get<double>());
  return seconds;
}

bool matchesOne(const std::optional<std::string> &stored, const std::vector<std::string> &expected) {
  if (!stored) return false;
  for (const std::string &text : expected) {
    if (*stored == text || sharePart(*stored, text)) return true;
  }
  return false;
}

class AudioCorpus : public ExtractorTest {};

TEST_F(AudioCorpus, StoredTagsAndDurationsAgreeWithIndependentTools) {
  if (!fs::exists(kCorpus)) GTEST_SKIP() << "no corpus";
  json ffprobe = loadJson("ffprobe.json");
  json exiftool = loadJson("exiftool.json");
  ASSERT_TRUE(ffprobe.is_object() && exiftool.is_object());
  int imported = 0, checkedFields = 0;
  for (const std::string &name : corpusFiles("audio")) {
    std::string path = kCorpus + "/audio/" + name;
    if (!classifiesAsAudio(path)) continue;
    SCOPED_TRACE(name);
    ResultCode result = import(0, {path});
    if (fs::file_size(path) <= 1000) {
      EXPECT_EQ(result, VELQUIN_NOT_SUPPORTED);  // too small to be imported at all
      continue;
    }
    ASSERT_TRUE(result == 0 || result == VELQUIN_IMPORTED_PARTLY) << result;
    ++imported;
    std::string key = "audio/" + name;
    const json ff = ffprobe.value(key, json());
    const json ex = exiftool.value(key, json());

    auto rows = queryRows(
        "SELECT a.id, a.title, a.performer, a.playLength, b.title, aa.trackNo FROM AudioExtraInfo e "
        "JOIN Audios a ON a.id = e.audio_id LEFT JOIN Audio_Album aa ON aa.audio_id = a.id "
        "LEFT JOIN Albums b ON b.id = aa.album_id WHERE e.filePath = " + sqlLiteral(path) + ";");
    ASSERT_EQ(rows.size(), 1u);
    const Row &row = rows[0];

    struct TextField {
      const char *ffKey, *exifKey;
      std::optional<std::string> stored;
    };
    const TextField fields[] = {{"title", "Title", row[1]}, {"artist", "Artist", row[2]}, {"album", "Album", row[4]}};
    for (const TextField &field : fields) {
      auto expected = expectedTexts(ff, ex, field.ffKey, field.exifKey);
      if (expected.empty() || knownDifference(name, field.ffKey)) continue;
      ++checkedFields;
      EXPECT_TRUE(matchesOne(field.stored, expected))
          << field.ffKey << ": stored " << field.stored.value_or("<null>") << ", tools " << expected.front();
    }

    auto genres = expectedTexts(ff, ex, "genre", "Genre");
    if (!genres.empty() && !knownDifference(name, "genre")) {
      ++checkedFields;
      std::set<std::string> stored;
      for (const Row &genre : queryRows("SELECT genres FROM Audio_Genres WHERE audio_id = " + sqlLiteral(*row[0]) + ";"))
        stored.insert(genre[0].value_or(""));
      bool found = false;
      for (const std::string &genre : genres) found = found || stored.count(genre) > 0;
      EXPECT_TRUE(found) << "genre: tools " << genres.front() << ", stored " << stored.size() << " rows";
    }

    auto tracks = expectedTexts(ff, ex, "track", "TrackNumber");
    if (!tracks.empty() && row[4] && !knownDifference(name, "track")) {
      ++checkedFields;
      EXPECT_EQ(row[5].value_or("<null>"), std::to_string(std::atoi(tracks.front().c_str()))) << "track";
    }

    auto durations = expectedDurations(ff, ex);
    if (!durations.empty() && result == 0) {
      ++checkedFields;
      ASSERT_TRUE(row[3].has_value()) << "playLength";
      double stored = std::stod(*row[3]) / 1000.0;
      bool close = false;
      for (double seconds : durations) close = close || std::fabs(stored - seconds) <= std::max(0.3, 0.05 * seconds);
      EXPECT_TRUE(close) << "duration: stored " << stored << " s, ffprobe/exiftool " << durations.front() << " s";
    }
  }
  // The corpus holds some 60 audio files of the framework's formats.
  EXPECT_GT(imported, 40);
  EXPECT_GT(checkedFields, 100);
}

TEST_F(AudioCorpus, BrokenFilesFailOrImportPartlyWithoutCrashingHangingOrLeavingRows) {
  if (!fs::exists(kCorpus)) GTEST_SKIP() << "no corpus";
  std::vector<std::string> audio;
  for (const std::string &name : corpusFiles("broken")) {
    if (classifiesAsAudio(kCorpus + "/broken/" + name)) audio.push_back(name);
  }
  VelquinTerminate();  // each child starts a framework of its own
  ASSERT_GT(audio.size(), 20u);
  for (const std::string &name : audio) {
    SCOPED_TRACE(name);
    std::string path = kCorpus + "/broken/" + name;
    // Exit codes: 0 fine, 1 unexpected result, 2 rows left after a failure.
    int status = runIsolated(
        [&] {
          TestLibrary own;
          if (own.init() != 0) return 3;
          ArgVector args({path});
          ResultCode result = VelquinAPI(0, args.get());
          int64_t audios = own.queryCount("SELECT count(*) FROM Audios;");
          int64_t extras = own.queryCount("SELECT count(*) FROM AudioExtraInfo;");
          VelquinTerminate();
          if (result == 0 || result == VELQUIN_IMPORTED_PARTLY) return audios == 1 && extras == 1 ? 0 : 2;
          // 12: too small to import; 21: not readable as audio at all.
          if (result == 12 || result == 21)
            return audios == 0 && extras == 0 ? 0 : 2;
          return 1;
        },
        30);
    EXPECT_EQ(status, 0);
  }
  ASSERT_EQ(library.init(), 0);  // for TearDown
}

}  // namespace
}  // namespace velquin::testing
