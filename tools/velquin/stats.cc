// `velquin stats`: what the library holds, counted, with the total
// duration of its tracks and videos and the total size of its files.
#include "commands.h"
#include "console.h"
#include "errors.h"
#include "output_csv.h"
#include "output_format.h"
#include "output_json.h"
#include "output_table.h"
#include "typed_rows.h"

namespace velquin::tool {

namespace {

// The key doubles as the column alias in the joined statement, so it must be a plain SQL
// identifier. The statement must yield one value and carry no semicolon, since it is placed in
// parentheses.
struct Count {
  const char *key;    // JSON and CSV
  const char *label;  // for a person
  const char *sql;
};

constexpr Count kCounts[] = {
    {"audioFiles", "audio files", "SELECT count(*) FROM AudioExtraInfo"},
    {"albums", "albums", "SELECT count(*) FROM Albums"},
    {"videos", "videos", "SELECT count(*) FROM VideoExtraInfo"},
    {"chapters", "chapters", "SELECT count(*) FROM Chapters"},
    {"images", "images", "SELECT count(*) FROM ImageExtraInfo"},
    {"faces", "faces", "SELECT count(*) FROM Faces"},
    {"textDocuments", "text documents", "SELECT count(*) FROM Texts"},
    {"thumbnails", "thumbnails", "SELECT count(*) FROM Thumbnails"},
    {"tracksWithMood", "tracks with a mood", "SELECT count(*) FROM Audios WHERE mood IS NOT NULL"},
    {"imagesAnalysed", "images analysed", "SELECT count(*) FROM Images WHERE color IS NOT NULL"},
    // Durations are kept in milliseconds, the track's as text.
    {"totalDuration", "total duration",
     "SELECT (coalesce((SELECT sum(CAST(NULLIF(playLength,'') AS INTEGER)) FROM Audios), 0)"
     " + coalesce((SELECT sum(CAST(NULLIF(playLength,'') AS INTEGER)) FROM Videos), 0)) / 1000.0"},
    {"totalSize", "total size",
     "SELECT coalesce((SELECT sum(CAST(NULLIF(fileSize,'') AS INTEGER)) FROM AudioExtraInfo), 0)"
     " + coalesce((SELECT sum(CAST(NULLIF(fileSize,'') AS INTEGER)) FROM VideoExtraInfo), 0)"
     " + coalesce((SELECT sum(CAST(NULLIF(fileSize,'') AS INTEGER)) FROM ImageExtraInfo), 0)"
     " + coalesce((SELECT sum(CAST(NULLIF(fileSize,'') AS INTEGER)) FROM Texts), 0)"},
};

}  // namespace

int runStats(Session &session, const OutputOptions &output) {
  std::string sql = "SELECT ";
  // The keys are compared as pointers, which is enough to recognise the first entry and leave out
  // its comma. The text begins "SELECT (SELECT count(*) FROM AudioExtraInfo) AS audioFiles,
  // (SELECT count(*) FROM Albums) AS albums".
  for (const Count &count : kCounts)
    sql += std::string(count.key == kCounts[0].key ? "" : ", ") + "(" + count.sql + ") AS " + count.key;
  TypedRows counts = runTyped(sql + ";");
  // The name and the value must both go in at the front to keep columns and cells paired. This
  // moves every figure one place to the right.
  counts.columns.insert(counts.columns.begin(), "config");
  counts.rows.at(0).insert(counts.rows[0].begin(), session.configPath());

  switch (output.format()) {
    case OutputFormat::Csv: printCsv(counts); break;
    case OutputFormat::Json:
    case OutputFormat::JsonLines:
      printJsonDocument(rowToJson(counts.columns, counts.rows[0], output.nulls), output.format());
      break;
    case OutputFormat::Human: {
      print("library of {}\n", session.configPath());
      std::vector<std::pair<std::string, std::string>> pairs;
      for (std::size_t i = 0; i < std::size(kCounts); ++i) {
        // The configuration path sits at 0, so entry i of kCounts is found at i + 1.
        const Value &value = counts.rows[0][i + 1];
        std::string text = valueText(value);
        // The duration is the one figure computed as a real number, so its type is enough to pick
        // it out; the size is an integer like the counts and has to be found by key.
        if (const double *seconds = std::get_if<double>(&value)) text = durationText(*seconds);
        if (std::string(kCounts[i].key) == "totalSize")
          if (const int64_t *bytes = std::get_if<int64_t>(&value))
            text = fmt::format("{} ({} bytes)", sizeText(*bytes), *bytes);
        pairs.emplace_back(kCounts[i].label, text);
      }
      for (const std::string &line : fitPairs(pairs, outputWidth(), 2)) print("{}\n", line);
      break;
    }
  }
  return kExitSuccess;
}

}  // namespace velquin::tool
