/*
 * Turns list options into SQL and prints the selected rows, for items or for albums. The query and
 * sort terms become one statement, which then takes one of two paths: the item table and the album
 * listings collect their rows first, while the other item forms print from the callbacks of a
 * streaming read. For albums with tracks, a second query reads the tracks once and groups them in
 * a map by full album id. The printers get a pointer to that map, null when no tracks are wanted.
 */
#include "listing.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <optional>

#include "console.h"
#include "errors.h"
#include "output_csv.h"
#include "output_format.h"
#include "output_json.h"
#include "output_table.h"
#include "query_sql.h"
#include "short_ids.h"

namespace velquin::tool {

namespace {

QuerySql queryOf(const ListOptions &options, Scope scope) {
  Query query = parseQuery(options.query, scope);
  std::vector<SortKey> sort = parseSort(options.sort, scope);
  return buildQuerySql(query, sort, scope);
}

TypedRows select(const ListOptions &options, Scope scope) {
  QuerySql sql = queryOf(options, scope);
  return runTyped(sql.sql, sql.bindings);
}

// Every form but the table prints an item as soon as it is read, so that a
// library of any size is never held whole.
void streamItems(const ListOptions &options) {
  QuerySql sql = queryOf(options, Scope::Items);
  OutputFormat form = options.output.format();
  std::optional<FieldFormat> format;
  // Built before the query runs, so a bad format string fails before anything is printed. runList
  // sends the human form here with -p or with a format, so an empty `format` in the row callback
  // means -p.
  if (form == OutputFormat::Human && !options.paths) format.emplace(options.format, Scope::Items);
  JsonStream json(form);
  std::vector<std::string> columns;
  std::size_t path = 0;
  streamTyped(
      sql.sql, sql.bindings,
      [&](const std::vector<std::string> &names) {
        columns = names;
        // Looked up once from the column names, which must arrive before the first row because the
        // row callback uses both `columns` and `path`.
        path = static_cast<std::size_t>(std::find(columns.begin(), columns.end(), "path") - columns.begin());
        if (form == OutputFormat::Csv) print("{}", csvLine(columns));
      },
      [&](std::vector<Value> &row) {
        if (form == OutputFormat::Csv) {
          std::vector<std::string> fields;
          for (const Value &value : row) fields.push_back(valueText(value));
          print("{}", csvLine(fields));
        } else if (form != OutputFormat::Human) {
          json.add(rowToJson(columns, row, options.output.nulls));
        } else if (format) {
          print("{}\n", format->render(columns, row));
        } else {
          print("{}\n", valueText(row[path]));
        }
      });
  if (form == OutputFormat::Json || form == OutputFormat::JsonLines) json.finish();
}

// The tracks of every album, by album id, in track order.
std::map<std::string, TypedRows> tracksByAlbum() {
  // `track IS NULL` is 0 for a numbered track and 1 for one without a number, which puts the
  // unnumbered last; SQLite alone would sort NULL first. Tracks 2, NULL, 1 come out as 1, 2, NULL,
  // and equal numbers fall back to the path.
  TypedRows all = runTyped("SELECT * FROM (" + sourceOf(Scope::Items) +
                           ") WHERE album_id IS NOT NULL ORDER BY album_id, track IS NULL, track, path;");
  int albumColumn = all.indexOf("album_id");
  std::map<std::string, TypedRows> byAlbum;
  for (auto &row : all.rows) {
    TypedRows &tracks = byAlbum[valueText(row[static_cast<std::size_t>(albumColumn)])];
    // The map makes an empty entry at an album's first track, so empty columns mark a new entry;
    // the later tracks find them filled.
    if (tracks.columns.empty()) tracks.columns = all.columns;
    tracks.rows.push_back(std::move(row));
  }
  return byAlbum;
}

// A column the rows do not have gives an empty cell instead of an error.
std::string cell(const TypedRows &rows, std::size_t row, const char *column) {
  int index = rows.indexOf(column);
  return index < 0 ? "" : humanValue(column, rows.rows[row][static_cast<std::size_t>(index)]);
}

// Ids are long; the shortest unique prefix of their random part is enough
// for show and update (short_ids.h).
std::string shortId(const std::string &id) { return libraryShortIds().of(id); }

TextTable shortenIds(TextTable table, std::size_t column) {
  for (auto &row : table.rows) row[column] = shortId(row[column]);
  return table;
}

TextTable tableOf(const TypedRows &rows, const std::vector<const char *> &columns, bool header) {
  TextTable table;
  for (const char *column : columns) {
    if (header) table.header.emplace_back(column);
    // Filled even without a header, so that the flags stay aligned with the columns.
    table.cutAtStart.push_back(std::string(column) == "path");
  }
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    std::vector<std::string> line;
    for (const char *column : columns) line.push_back(cell(rows, r, column));
    table.rows.push_back(std::move(line));
  }
  return table;
}

void printItemTable(const TypedRows &items) {
  if (items.rows.empty()) return;
  printFitted(tableOf(items, {"kind", "artist", "title", "album", "year", "length", "path"}, true));
}

// With year 1999, one track and no length, the line ends in "(1999)  [id]  1 track, 0:00"; an
// album without a year loses the parentheses too.
std::string albumHeading(const TypedRows &albums, std::size_t r) {
  std::string year = cell(albums, r, "year");
  std::string id = shortId(cell(albums, r, "id"));
  std::string tracks = cell(albums, r, "trackcount");
  return fmt::format("{} - {}{}  [{}]  {} track{}, {}", cell(albums, r, "artist"), cell(albums, r, "album"),
                     year.empty() ? "" : " (" + year + ")", id, tracks, tracks == "1" ? "" : "s",
                     cell(albums, r, "length").empty() ? "0:00" : cell(albums, r, "length"));
}

// The fitted table serves the plain case alone, without tracks and without a format. Otherwise
// each album gets a line of its own, where a format replaces the heading but not the tracks below
// it.
void printAlbums(const TypedRows &albums, const ListOptions &options, const std::map<std::string, TypedRows> *tracks) {
  std::optional<FieldFormat> format;
  if (!options.format.empty()) format.emplace(options.format, Scope::Albums);
  if (!tracks && !format) {
    if (!albums.rows.empty())
      printFitted(shortenIds(tableOf(albums, {"id", "artist", "album", "year", "trackcount", "length"}, true), 0));
    return;
  }
  for (std::size_t r = 0; r < albums.rows.size(); ++r) {
    print("{}\n",
          format ? format->render(albums.columns, albums.rows[r]) : cutToWidth(albumHeading(albums, r), outputWidth()));
    if (!tracks) continue;
    // The map is keyed by full ids, so the shortened id of the heading would not be found here. An
    // album without tracks prints just its own line.
    auto found = tracks->find(cell(albums, r, "id"));
    if (found != tracks->end()) printFitted(tableOf(found->second, {"track", "title", "artist", "length"}, false), 3);
  }
}

void printCsvOrJson(const TypedRows &rows, const ListOptions &options, const std::map<std::string, TypedRows> *tracks) {
  if (options.output.format() == OutputFormat::Csv) {
    printCsv(rows);
    return;
  }
  std::vector<nlohmann::ordered_json> objects;
  int idColumn = rows.indexOf("id");
  for (const auto &row : rows.rows) {
    nlohmann::ordered_json object = rowToJson(rows.columns, row, options.output.nulls);
    if (tracks) {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      auto found = tracks->find(valueText(row[static_cast<std::size_t>(idColumn)]));
      if (found != tracks->end())
        for (const auto &track : found->second.rows)
          list.push_back(rowToJson(found->second.columns, track, options.output.nulls));
      // Set even when no track was found: an album without tracks gets an empty array, and the key
      // is absent only when tracks were not asked for.
      object["tracks"] = std::move(list);
    }
    objects.push_back(std::move(object));
  }
  printJsonDocuments(objects, options.output.format());
}

int listAlbums(const ListOptions &options, bool withTracks) {
  if (options.paths) fail(kExitUsage, "-p lists the paths of items; it does not go with albums");
  TypedRows albums = select(options, Scope::Albums);
  std::map<std::string, TypedRows> tracks;
  // One query for all albums instead of one per album. It ignores the user's query, so an album
  // that matched is shown with all its tracks.
  if (withTracks) tracks = tracksByAlbum();
  const std::map<std::string, TypedRows> *withThem = withTracks ? &tracks : nullptr;
  // A CSV line has no room for a list: it holds the albums alone.
  if (options.output.format() == OutputFormat::Human)
    printAlbums(albums, options, withThem);
  else
    printCsvOrJson(albums, options, options.output.format() == OutputFormat::Csv ? nullptr : withThem);
  if (options.output.format() == OutputFormat::Human && albums.rows.empty()) print("no albums\n");
  return kExitSuccess;
}

}  // namespace

void addListOptions(CLI::App *command, ListOptions &options, bool albums) {
  command->add_option("query", options.query,
                      "Query terms: field:value, field:low..high, free text, ^ for not, ',' for or");
  // Each -s takes exactly one value; otherwise CLI11 would let the vector swallow the words after
  // it, and in `-s year love` the query term "love" would become a sort key.
  command->add_option("-s,--sort", options.sort, "Sort on a field; a trailing '-' sorts descending (repeatable)")
      ->allow_extra_args(false);
  CLI::Option *format =
      command->add_option("-f,--format", options.format, "Print each line as FORMAT: '$artist - $title', '${year:-?}'");
  if (!albums) {
    command->add_flag("-a,--albums", options.albums, "List albums, each with its tracks");
    command->add_flag("-p,--path", options.paths, "Print only the paths")->excludes(format);
  }
  addOutputOptions(command, options.output);
}

int runList(Session &, const ListOptions &options) {
  if (options.albums) return listAlbums(options, true);
  // The table measures every row before it prints one.
  if (options.output.format() == OutputFormat::Human && !options.paths && options.format.empty())
    printItemTable(select(options, Scope::Items));
  else
    streamItems(options);
  return kExitSuccess;
}

int runAlbumList(Session &, const ListOptions &options) { return listAlbums(options, false); }

}  // namespace velquin::tool
