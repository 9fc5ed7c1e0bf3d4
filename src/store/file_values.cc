/*
 * Reads an entry's stored values back as one JSON text. The constant tables name the columns for
 * audio, video and image entries; objectOf and snapshotQueryOf turn them into one query per kind
 * when the program starts, and captureFileValues runs the query of the kind asked for.
 * valueTablesOf hands out the same tables, so that other code works on the same columns as the
 * snapshot.
 */
#include "store/file_values.h"

#include <array>

#include "common/sqlite_owners.h"

namespace velquin {
namespace {

// The main table comes first, then the extra one. Each column list must end in nullptr, where the
// loop in objectOf stops.
constexpr KindTables kAudioTables = {
    {"Audios",
     "id",
     {"title", "date", "description", "isrc", "playLength", "performer", "composer", "writer", "bpm", "fileOwner",
      "originalYear", "language", "mood", "preference", "nrAudioChannels", "bookmark", "lyrics", "bitrate", nullptr}},
    {"AudioExtraInfo",
     "audio_id",
     {"tag", "writeStatus", "lastPlaybackTime", "lastPlaybackTimeDaylightSaving", "playbackCount", nullptr}},
};
constexpr KindTables kVideoTables = {
    {"Videos",
     "id",
     {"title", "date", "description", "playLength", "bookmark", "width", "height", "vcodec", "acodec", "bitrate",
      "preference", "genre", "copyright", "nrAudioChannels", "creator", nullptr}},
    {"VideoExtraInfo",
     "video_id",
     {"casting", "director", "tag", "captions", "writeStatus", "lastPlaybackTime", "lastPlaybackTimeDaylightSaving",
      "playbackCount", "gpsCountry", "gpsState", "gpsCity", nullptr}},
};
// The 24 names and the nullptr fill columns[25] completely: one more column here needs a larger
// array in ValueTable.
constexpr KindTables kImageTables = {
    {"Images", "id", {"title",        "width",
                      "height",       "date",
                      "description",  "make",
                      "model",        "software",
                      "artist",       "copyright",
                      "sceneResult",  "orientation",
                      "gpsLatitude",  "gpsLongitude",
                      "gpsCountry",   "gpsState",
                      "gpsCity",      "gpsGeodeticSystem",
                      "color",        "composition",
                      "preference",   "isoSpeedRatings",
                      "exposureTime", "fNumber",
                      nullptr}},
    {"ImageExtraInfo",
     "image_id",
     {"tag", "writeStatus", "lastPlaybackTime", "lastPlaybackTimeDaylightSaving", "playbackCount", "userAnnotations",
      nullptr}},
};

// For the key "id" and the columns title and date of Videos this gives (SELECT
// json_object('title', title, 'date', date) FROM Videos WHERE id = ?1). Names are pasted in
// unescaped, so they must be plain identifiers from the constant tables.
std::string objectOf(const ValueTable &table) {
  std::string sql = "(SELECT json_object(";
  for (std::size_t i = 0; table.columns[i] != nullptr; ++i) {
    if (i > 0) sql += ", ";
    sql += std::string("'") + table.columns[i] + "', " + table.columns[i];
  }
  return sql + ") FROM " + table.name + " WHERE " + table.key + " = ?1)";
}

// json() nests each table's object as JSON, not as a quoted string. Its argument is a subquery,
// which needs the parentheses that objectOf puts around it. ?1 is the same media id throughout, so
// one bind serves the whole query.
std::string snapshotQueryOf(const KindTables &tables, bool ratings) {
  std::string sql = "SELECT json_object('" + std::string(tables.main.name) + "', json(" + objectOf(tables.main) +
                    "), '" + tables.extra.name + "', json(" + objectOf(tables.extra) + ")";
  // The ratings are handed over in the order of their ids, so that unchanged rows give the same
  // text at each capture.
  if (ratings) {
    sql +=
        ", 'ratings', (SELECT json_group_array(json_array(ratingSystem, ratingValue)) FROM "
        "(SELECT ratingSystem, ratingValue FROM Audio_Ratings WHERE audio_id = ?1 ORDER BY id))";
  }
  return sql + ");";
}

// Texts built once from the constant tables above; their addresses key the
// compiled statements.
const std::array<std::string, 3> kSnapshotQueries = {
    snapshotQueryOf(kAudioTables, true), snapshotQueryOf(kVideoTables, false), snapshotQueryOf(kImageTables, false)};

// The indexes follow the order in which kSnapshotQueries is filled: audio, video, image.
const std::string *snapshotQueryFor(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_AUDIO: return &kSnapshotQueries[0];
    case VELQUIN_KIND_VIDEO: return &kSnapshotQueries[1];
    case VELQUIN_KIND_IMAGE: return &kSnapshotQueries[2];
    default: return nullptr;
  }
}

}  // namespace

const KindTables *valueTablesOf(MediaKind kind) {
  switch (kind) {
    case VELQUIN_KIND_AUDIO: return &kAudioTables;
    case VELQUIN_KIND_VIDEO: return &kVideoTables;
    case VELQUIN_KIND_IMAGE: return &kImageTables;
    default: return nullptr;
  }
}

// Runs on the main connection and so sees rows its open transaction has not committed yet; call it
// after the entry's rows are written. The outer SELECT has no FROM and yields a row even for an
// unknown id: a video then gives {"Videos":null,"VideoExtraInfo":null}, not an empty answer.
std::optional<std::string> captureFileValues(MetadataDb &db, MediaKind kind, const std::string &id) {
  const std::string *query = snapshotQueryFor(kind);
  if (query == nullptr) return std::nullopt;
  std::optional<std::string> values;
  (void)db.stateStatements.run(db.mainConnection, query->c_str(), [&](sqlite3_stmt *statement) {
    sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(statement) == SQLITE_ROW) {
      // Copied before the callback returns, as the text belongs to the statement.
      if (const unsigned char *text = sqlite3_column_text(statement, 0)) values = reinterpret_cast<const char *>(text);
    }
    return SQLITE_OK;
  });
  return values;
}

}  // namespace velquin
