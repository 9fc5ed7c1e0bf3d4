// `velquin show PATH|ALBUM_ID`: every table the read selectors give for the
// file's kind, and the album of an audio file.
#include <set>

#include "commands.h"
#include "console.h"
#include "errors.h"
#include "result_table.h"

namespace velquin::tool {

namespace {

struct SelectorRow {
  MediaKind kind;
  ReadSelector selector;
  const char *table;
};

// The first row of each kind is its main table: no row there means the
// file is not in the library.
constexpr SelectorRow kSelectors[] = {
    {VELQUIN_KIND_AUDIO, VELQUIN_READ_MAIN, "Audios"},
    {VELQUIN_KIND_AUDIO, VELQUIN_READ_EXTRA, "AudioExtraInfo"},
    {VELQUIN_KIND_AUDIO, VELQUIN_READ_LIST_A, "Audio_Genres"},
    {VELQUIN_KIND_AUDIO, VELQUIN_READ_LIST_B, "Audio_Ratings"},
    {VELQUIN_KIND_AUDIO, VELQUIN_READ_LIST_C, "Audio_Album"},
    {VELQUIN_KIND_VIDEO, VELQUIN_READ_MAIN, "Videos"},
    {VELQUIN_KIND_VIDEO, VELQUIN_READ_EXTRA, "VideoExtraInfo"},
    {VELQUIN_KIND_VIDEO, VELQUIN_READ_LIST_A, "Chapters"},
    {VELQUIN_KIND_VIDEO, VELQUIN_READ_LIST_B, "Summaries"},
    {VELQUIN_KIND_VIDEO, VELQUIN_READ_LIST_C, "Thumbnails"},
    {VELQUIN_KIND_IMAGE, VELQUIN_READ_MAIN, "Images"},
    {VELQUIN_KIND_IMAGE, VELQUIN_READ_EXTRA, "ImageExtraInfo"},
    {VELQUIN_KIND_IMAGE, VELQUIN_READ_LIST_A, "Faces"},
    {VELQUIN_KIND_IMAGE, VELQUIN_READ_LIST_B, "Thumbnails"},
    {VELQUIN_KIND_TEXT, VELQUIN_READ_MAIN, "Texts"},
    {VELQUIN_KIND_ALBUM, VELQUIN_READ_ALBUM, "Albums"},
    {VELQUIN_KIND_ALBUM, VELQUIN_READ_ALBUM_EXTRA, "AlbumExtraInfo"},
};

// Rows of one table name gathered over several reads (the albums of a track).
void addRows(std::vector<Table> &tables, Table table) {
  for (Table &existing : tables)
    if (existing.name == table.name) {
      for (auto &row : table.rows) existing.rows.push_back(std::move(row));
      return;
    }
  tables.push_back(std::move(table));
}

// Reads every table of `kind` for `key` into `tables`; answers the result
// of the main table's read.
ResultCode readKind(MediaKind kind, const std::string &key, std::vector<Table> &tables) {
  ResultCode mainResult = -1;
  for (const SelectorRow &row : kSelectors) {
    if (row.kind != kind) continue;
    long mark = Console::logMark();
    ReadResult read = readTable(row.selector, key, row.table);
    if (mainResult == -1) {
      mainResult = read.result;
      if (read.result != 0) return read.result;
    }
    if (read.result != 0 && read.result != VELQUIN_NO_ROW)
      frameworkFailure(fmt::format("cannot read {} of {}", row.table, key), read.result, mark);
    if (read.table.columns.empty()) read.table.name = row.table;
    addRows(tables, std::move(read.table));
  }
  return mainResult;
}

}  // namespace

int runShow(Session &session, const std::string &argument, bool json) {
  std::string key = keyFor(session, argument);
  MediaKind kind = session.mediaTypes().classify(key);
  if (kind == VELQUIN_KIND_UNSUPPORTED && looksLikeAlbumId(session.mediaTypes(), key)) kind = VELQUIN_KIND_ALBUM;
  if (kind == VELQUIN_KIND_UNSUPPORTED)
    fail(kExitUsage, "{} is neither a supported media file nor an album id", argument);

  std::vector<Table> tables;
  long mark = Console::logMark();
  ResultCode result = readKind(kind, key, tables);
  if (result == VELQUIN_NO_ROW) fail(kExitPartialFailure, "{} is not in the library", key);
  if (result != 0) frameworkFailure(fmt::format("cannot read {}", key), result, mark);

  if (kind == VELQUIN_KIND_AUDIO) {
    std::set<std::string> albums;
    for (const Table &table : tables)
      if (table.name == "Audio_Album")
        for (std::size_t r = 0; r < table.rows.size(); ++r)
          if (Cell id = table.value(r, "album_id"); id && albums.insert(*id).second) readKind(VELQUIN_KIND_ALBUM, *id, tables);
  }

  if (json) {
    nlohmann::ordered_json out;
    out["path"] = key;
    out["kind"] = kindName(kind);
    nlohmann::ordered_json byName = nlohmann::ordered_json::object();
    for (const Table &table : tables) byName[table.name] = tableToJson(table);
    out["tables"] = std::move(byName);
    print("{}\n", dumpJson(out));
    return kExitSuccess;
  }
  print("{} ({})\n", key, kindName(kind));
  for (const Table &table : tables) {
    print("\n");
    if (table.rows.empty()) print("{}: none\n", table.name);
    else printTable(table, true);
  }
  return kExitSuccess;
}

}  // namespace velquin::tool
