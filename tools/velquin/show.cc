// `velquin show PATH|ALBUM_ID|ID_PREFIX`: every table the read selectors
// give for the item's kind, and the album of an audio file. A person sees
// the fields that hold something, coded values with their meaning; JSON and
// CSV carry every stored value with its type.
#include <set>

#include "coded_values.h"
#include "column_types.h"
#include "commands.h"
#include "console.h"
#include "document_facts.h"
#include "errors.h"
#include "item_key.h"
#include "output_csv.h"
#include "output_json.h"
#include "output_table.h"
#include "person_names.h"
#include "photo_values.h"
#include "result_table.h"

namespace velquin::tool {

namespace {

// One read made by readKind. The same table name can serve two kinds, as Thumbnails does for
// videos and images, so a row is chosen by its kind and never by its name.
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
  // Merging goes by name alone and appends whole rows, so cells keep their positions and both
  // reads must give the same columns in the same order. A track on two albums ends with one Albums
  // table of two rows, in the order the albums were read.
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
  // -1 means that no row of kSelectors has been read yet. A kind without a row there would answer
  // it, and readItemTables reports that as a failed read.
  ResultCode mainResult = -1;
  for (const SelectorRow &row : kSelectors) {
    if (row.kind != kind) continue;
    // Taken before the read, because frameworkFailure is handed the log position from before the
    // call that failed.
    long mark = Console::logMark();
    ReadResult read = readTable(row.selector, key, row.table);
    // Only the main table hands its failure back, and it does so before anything is added to
    // `tables`, so the caller can tell an absent item from a failed read.
    if (mainResult == -1) {
      mainResult = read.result;
      if (read.result != 0) return read.result;
    }
    // An item may have no row in a secondary table, so VELQUIN_NO_ROW is accepted here; any other
    // result is reported as a failure.
    if (read.result != 0 && read.result != VELQUIN_NO_ROW)
      frameworkFailure(fmt::format("cannot read {} of {}", row.table, key), read.result, mark);
    // A read that found nothing may bring no columns. It still gets its name, so that printHuman
    // can print "none" for it when `all` is set.
    if (read.table.columns.empty()) read.table.name = row.table;
    addRows(tables, std::move(read.table));
  }
  return mainResult;
}

// The names face tags gave the image's faces, from the person file.
void addPeople(std::vector<Table> &tables) {
  for (const Table &table : tables)
    if (table.name == "Images" && !table.rows.empty())
      if (Cell id = table.value(0, "id")) {
        Table people = peopleOfImage(*id);
        // Adding to `tables` can move its elements, which invalidates `table` and the loop's
        // iterators, so the return has to follow at once.
        if (!people.rows.empty()) tables.push_back(std::move(people));
        return;
      }
}

// The title and author the extractor kept of a document (level 2).
void addDocumentFacts(std::vector<Table> &tables) {
  for (const Table &table : tables)
    if (table.name == "Texts" && !table.rows.empty())
      if (Cell id = table.value(0, "id")) {
        Table facts = documentFactsTable(*id);
        // As in addPeople, the loop cannot go on once `tables` has grown. A document without facts
        // adds no table, so not even `all` prints a "none" for it.
        if (!facts.rows.empty()) tables.push_back(std::move(facts));
        return;
      }
}

// Null and the empty text count alike in the person's view, while "0" counts as a value. The CSV
// output is stricter: it leaves out null cells only.
bool empty(const Cell &cell) { return !cell || cell->empty(); }

// "5 (energetic)" for a coded value, the text itself otherwise.
std::string explained(const std::string &column, const Cell &cell, ColumnTypes &types, const std::string &table) {
  // Only a cell that types as an integer can be a code. One without a known meaning goes on to the
  // photo formats and then to its stored text.
  Value value = types.typed(table, column, cell);
  if (const int64_t *code = std::get_if<int64_t>(&value))
    if (const char *meaning = codeMeaning(column, *code)) return fmt::format("{} ({})", *code, meaning);
  // A photograph's facts as photographers write them: 1/60 s, f/2.8, 51.5° N.
  if (table == "Images") {
    // The formatter takes a double, so an integer column is widened first: a stored 50 is passed
    // as 50.0. Text and null have no number to format and return before it.
    double number = 0;
    if (const double *real = std::get_if<double>(&value))
      number = *real;
    else if (const int64_t *whole = std::get_if<int64_t>(&value))
      number = static_cast<double>(*whole);
    else
      return cell.value_or("");
    if (std::optional<std::string> photo = formatPhotoColumn(column, number)) return *photo;
  }
  return cell.value_or("");
}

// Tables appear in the order they were read, the main one first. The row count picks the layout:
// one row becomes field and value pairs, several become a grid with a header.
void printHuman(const std::string &key, MediaKind kind, const std::vector<Table> &tables, bool all, ColumnTypes &types) {
  print("{} ({})\n", key, kindName(kind));
  std::size_t width = outputWidth();
  for (const Table &table : tables) {
    if (table.rows.empty()) {
      if (all) print("\n{}: none\n", table.name);
      continue;
    }
    print("\n{}{}\n", table.name, table.rows.size() == 1 ? "" : fmt::format(" ({} rows)", table.rows.size()));
    // A column that is empty in every row says nothing.
    std::vector<std::size_t> shown;
    // With `all` every column starts as shown. Otherwise one non-empty cell in any row keeps the
    // column, so a grid can still have blank cells.
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      bool any = all;
      for (const auto &row : table.rows) any = any || !empty(row[c]);
      if (any) shown.push_back(c);
    }
    if (table.rows.size() == 1) {
      std::vector<std::pair<std::string, std::string>> pairs;
      for (std::size_t c : shown) pairs.emplace_back(table.columns[c], explained(table.columns[c], table.rows[0][c], types, table.name));
      for (const std::string &line : fitPairs(pairs, width, 2)) print("{}\n", line);
      continue;
    }
    TextTable grid;
    for (std::size_t c : shown) grid.header.push_back(table.columns[c]);
    for (const auto &row : table.rows) {
      std::vector<std::string> line;
      for (std::size_t c : shown) line.push_back(explained(table.columns[c], row[c], types, table.name));
      grid.rows.push_back(std::move(line));
    }
    printFitted(grid, 2);
  }
}

// The tables have different columns, so each cell becomes a line of its own under four fixed ones.
// Two rows of three columns with one null cell give five lines; `row` counts from 0 within its
// table and ties the fields of one row together.
void printCsvRows(const std::vector<Table> &tables) {
  TypedRows rows;
  rows.columns = {"table", "row", "field", "value"};
  for (const Table &table : tables)
    for (std::size_t r = 0; r < table.rows.size(); ++r)
      for (std::size_t c = 0; c < table.columns.size(); ++c)
        if (table.rows[r][c])
          rows.rows.push_back({table.name, static_cast<int64_t>(r), table.columns[c], *table.rows[r][c]});
  printCsv(rows);
}

}  // namespace

// The main read has to succeed first, because the steps after it look up ids in the tables it
// filled: people by the id in Images, document facts by the id in Texts, albums by the album_id
// values in Audio_Album.
std::vector<Table> readItemTables(const ItemKey &item) {
  std::vector<Table> tables;
  long mark = Console::logMark();
  ResultCode result = readKind(item.kind, item.key, tables);
  if (result == VELQUIN_NO_ROW) fail(kExitPartialFailure, "{} is not in the library", item.key);
  if (result != 0) frameworkFailure(fmt::format("cannot read {}", item.key), result, mark);

  if (item.kind == VELQUIN_KIND_IMAGE) addPeople(tables);
  if (item.kind == VELQUIN_KIND_TEXT) addDocumentFacts(tables);
  if (item.kind == VELQUIN_KIND_AUDIO) {
    // An album that several rows name is read once; a second read would add its rows to Albums
    // again.
    std::set<std::string> albums;
    // Indexes, not iterators: readKind appends to `tables` inside the loop and may move its
    // elements. The id is a local copy for the same reason.
    for (std::size_t t = 0; t < tables.size(); ++t)
      if (tables[t].name == "Audio_Album")
        for (std::size_t r = 0; r < tables[t].rows.size(); ++r)
          if (Cell id = tables[t].value(r, "album_id"); id && albums.insert(*id).second)
            readKind(VELQUIN_KIND_ALBUM, *id, tables);
  }
  return tables;
}

// Uses an ordered JSON type, so the tables come out in reading order. `path` holds the item's key,
// which for an album is its id.
nlohmann::ordered_json showDocument(const ItemKey &item, const std::vector<Table> &tables, bool nulls) {
  ColumnTypes types;
  nlohmann::ordered_json out;
  out["path"] = item.key;
  out["kind"] = kindName(item.kind);
  // Made an object explicitly, as each table's rows are made an array, so that nothing to show
  // gives {} or [] and not null.
  nlohmann::ordered_json byName = nlohmann::ordered_json::object();
  for (const Table &table : tables) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const auto &row : table.rows) {
      std::vector<Value> values;
      for (std::size_t c = 0; c < table.columns.size(); ++c)
        values.push_back(types.typed(table.name, table.columns[c], row[c]));
      rows.push_back(rowToJson(table.columns, values, nulls));
    }
    // Assigning by name would replace an earlier table of that name; the merging in addRows keeps
    // the rows of several albums together under one key.
    byName[table.name] = std::move(rows);
  }
  out["tables"] = std::move(byName);
  return out;
}

// All tables are read before anything is printed, so an item that cannot be read leaves no
// half-written output.
int runShow(Session &session, const std::string &argument, const ShowOptions &options) {
  ItemKey item = resolveItem(session, argument);
  std::vector<Table> tables = readItemTables(item);
  ColumnTypes types;
  switch (options.output.format()) {
    case OutputFormat::Human: printHuman(item.key, item.kind, tables, options.all, types); break;
    case OutputFormat::Csv: printCsvRows(tables); break;
    case OutputFormat::Json:
    case OutputFormat::JsonLines:
      printJsonDocument(showDocument(item, tables, options.output.nulls), options.output.format());
      break;
  }
  return kExitSuccess;
}

}  // namespace velquin::tool
