/*
 * Serves a media library over HTTP, as HTML pages and as JSON. A request first passes the
 * pre-routing handler (access, body length, edits), then a route's handler leases a read-only
 * connection, picks one page of row keys, fetches the full rows for those keys and hands them to
 * the card and table functions or to dump(). Item details and ratings go through the framework
 * instead, one call at a time under a mutex. A watcher thread counts other connections' commits
 * into `version`, which pages carry and /api/changes reports. The calls go in order: construct,
 * bind(), run(), which blocks until stop(). The destructor stops the server and joins the watcher.
 */
#include "serve_view.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "coded_values.h"
#include "commands.h"
#include "errors.h"
#include "output_format.h"
#include "output_json.h"
#include "query_sql.h"
#include "serve_access.h"
#include "serve_connection.h"
#include "serve_edit.h"
#include "serve_faces.h"
#include "serve_files.h"
#include "serve_html.h"
#include "serve_photos.h"
#include "serve_reader.h"
#include "shown_texts.h"
#include "sidecar_place.h"

namespace velquin::tool {

namespace {

using Json = nlohmann::ordered_json;

// Entries on a page of albums, photos or search results; videos take half of it (24) and documents
// twice as many (96).
constexpr int kPageSize = 48;
constexpr int kApiDefaultLimit = 100;
constexpr int kApiMaxLimit = 1000;
// The server's payload limit, set in the constructor; the one body this view accepts is the small
// rating form.
constexpr std::size_t kMaxBody = std::size_t{16} * 1024;
constexpr std::size_t kMaxQueryText = 2048;
// The sidecar is read this far and no further, so a huge file beside a video cannot fill memory.
constexpr std::size_t kMaxSidecar = std::size_t{64} * 1024;

// Ids in URLs are the library's own (UUID texts, row numbers): anything
// else is refused before it reaches a query.
bool validId(const std::string &id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// Digits only, so a sign, a space or a decimal point gives nothing. 18 digits at most keep
// std::stoll from throwing: the largest int64_t has 19. An absent parameter arrives as an empty
// text and gives nothing too, which lets callers add their default with value_or().
std::optional<int64_t> number(const std::string &text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  return std::stoll(text);
}

// Stored text may hold bytes that are not UTF-8. With the default handler dump() would throw on
// them; replace writes U+FFFD in their place and the rest of the answer survives.
std::string dump(const Json &json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

// A parenthesised list of `count` parameters from ?`first` on.
std::string parameterList(std::size_t count, std::size_t first = 1) {
  std::string list = "(";
  // A count of 3 gives "(?1, ?2, ?3)". Callers leave before this when they have no ids, so no
  // empty list reaches a statement.
  for (std::size_t i = 0; i < count; ++i) list += (i ? ", ?" : "?") + std::to_string(first + i);
  return list + ")";
}

// A field as raw text, not yet escaped for HTML. Missing and null both give an empty string, and a
// number gives its digits, so a track number 7 reads "7".
std::string text(const Json &object, const char *key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return {};
  if (found->is_string()) return found->get<std::string>();
  return found->dump();
}

// Unlike text(), this tells a missing field from a zero; a text that looks like a number counts as
// missing.
std::optional<int64_t> integer(const Json &object, const char *key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  return found->get<int64_t>();
}

std::optional<double> real(const Json &object, const char *key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

std::string lengthText(const Json &item) {
  std::optional<double> seconds = real(item, "length");
  return seconds ? durationText(*seconds) : "";
}

// One page of keyset paging: the entries after the cursor, and the cursor
// of the next page when there is one.
struct Page {
  std::vector<Json> entries;
  // The rowid of the last key on this page, to be sent back as `after`; empty on the last page.
  std::optional<int64_t> next;
};

// `ids` and `bindings` run in parallel: the id at index 0 is bound to ?1, index 1 to ?2 and so on,
// which is the numbering parameterList() writes by default.
struct Keys {
  std::vector<std::string> ids;
  std::vector<Binding> bindings;
  std::optional<int64_t> next;
};

// Keyset paging over a table's rowid: a range of the table's own b-tree,
// as cheap for the thousandth page of a million entries as for the first.
// `only`: a further condition of the application's own (never a request's
// text), or empty.
Keys pageKeys(const ReadConnections::Lease &db, const char *table, const char *idColumn, int64_t after, int limit,
              const std::string &only = "") {
  // Asks for one row more than the page holds. With a limit of 48, a 49th row proves that another
  // page exists, and `next` becomes the rowid of the 48th, so that the next query's "rowid >"
  // begins at the 49th. The table and column names are pasted into the statement, since SQL cannot
  // bind names, and must be constants.
  TypedRows rows = db.rows(fmt::format("SELECT rowid, {} FROM {} WHERE rowid > ?1{} ORDER BY rowid LIMIT ?2;", idColumn,
                                       table, only.empty() ? "" : " AND " + only),
                           {after, static_cast<int64_t>(limit + 1)});
  Keys keys;
  for (std::size_t r = 0; r < rows.rows.size() && r < static_cast<std::size_t>(limit); ++r) {
    keys.ids.push_back(valueText(rows.rows[r][1]));
    keys.bindings.emplace_back(keys.ids.back());
  }
  if (rows.rows.size() > static_cast<std::size_t>(limit))
    keys.next = std::get<int64_t>(rows.rows[static_cast<std::size_t>(limit) - 1][0]);
  return keys;
}

std::vector<Json> objectsOf(const TypedRows &rows) {
  std::vector<Json> objects;
  for (const auto &row : rows.rows) objects.push_back(rowToJson(rows.columns, row, false));
  return objects;
}

// The objects in the order of `ids` (ids compare without letter case, as
// the tables' keys do).
std::vector<Json> inOrder(const std::vector<std::string> &ids, std::vector<Json> objects, const char *key) {
  // An IN list does not fix the order of its rows, so the page's order is restored here from the
  // keys. The bytes are lowered as unsigned char because std::tolower is undefined for negative
  // values.
  auto lower = [](std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::map<std::string, Json> byId;
  // The key is worked out before emplace() moves the object, as std::move by itself moves nothing.
  // Of two objects with one id the first stays.
  for (Json &object : objects) byId.emplace(lower(text(object, key)), std::move(object));
  std::vector<Json> ordered;
  for (const std::string &id : ids) {
    auto found = byId.find(lower(id));
    // An id without a row is left out, so a page can hold fewer entries than it had keys.
    if (found != byId.end()) ordered.push_back(std::move(found->second));
  }
  return ordered;
}

// Items of one kind, as `ls --json` gives them, a page at a time.
Page itemPage(const ReadConnections::Lease &db, const char *kind, int64_t after, int limit,
              const std::string &only = "") {
  // Ties a kind to the table whose rowid pages it and to `alias`, the id column as
  // itemsOfKindWhere() names it in its own statement. An alias that does not match that statement
  // makes the query fail.
  struct KindTable {
    const char *kind, *table, *idColumn, *alias;
  };
  static const KindTable tables[] = {{"audio", "AudioExtraInfo", "audio_id", "a.id"},
                                     {"video", "VideoExtraInfo", "video_id", "v.id"},
                                     {"image", "ImageExtraInfo", "image_id", "i.id"},
                                     {"text", "Texts", "id", "t.id"}};
  // An unknown kind falls back to audio instead of failing, so a kind taken from a request has to
  // be checked before the call.
  const KindTable *table = &tables[0];
  for (const KindTable &candidate : tables)
    if (std::strcmp(candidate.kind, kind) == 0) table = &candidate;
  Keys keys = pageKeys(db, table->table, table->idColumn, after, limit, only);
  Page page;
  // The cursor comes from the keys and not from the entries, so a page whose details are partly
  // missing still leads on to the next one.
  page.next = keys.next;
  if (keys.ids.empty()) return page;
  std::string source = itemsOfKindWhere(kind, std::string(table->alias) + " IN " + parameterList(keys.ids.size()));
  page.entries = inOrder(keys.ids, objectsOf(db.rows("SELECT * FROM (" + source + ");", keys.bindings)), "id");
  return page;
}

// Albums with their tracks, as `ls -a --json` gives them.
Page albumPage(const ReadConnections::Lease &db, int64_t after, int limit) {
  // Two queries serve the whole page, one for the albums and one for all of their tracks. Both use
  // the same id list and the same bindings, so the number of queries does not grow with the number
  // of albums.
  Keys keys = pageKeys(db, "Albums", "id", after, limit);
  Page page;
  page.next = keys.next;
  if (keys.ids.empty()) return page;
  std::string list = parameterList(keys.ids.size());
  // Every text through velquin_head: a title of 250 MB is read 4 KiB far.
  std::string albumsSql = withShownTexts("SELECT * FROM (" + albumsWithIds(list) + ");");
  std::vector<Json> albums = inOrder(keys.ids, objectsOf(db.rows(albumsSql, keys.bindings)), "id");
  // "track IS NULL" is 0 for a numbered track and 1 for one without a number, which puts the
  // unnumbered ones last within their album; equal numbers are ordered by path.
  std::string tracksSql = withShownTexts(
      "SELECT * FROM (" +
      itemsOfKindWhere("audio", "a.id IN (SELECT audio_id FROM Audio_Album WHERE album_id IN " + list + ")") +
      ") ORDER BY album_id, track IS NULL, track, path;");
  TypedRows tracks = db.rows(tracksSql, keys.bindings);
  std::map<std::string, Json> byAlbum;
  int albumColumn = tracks.indexOf("album_id");
  for (const auto &row : tracks.rows) {
    Json &ofAlbum = byAlbum[valueText(row[static_cast<std::size_t>(albumColumn)])];
    // The map's operator[] creates a null value for an album seen for the first time; it is made
    // an array before the first track goes in.
    if (ofAlbum.is_null()) ofAlbum = Json::array();
    ofAlbum.push_back(rowToJson(tracks.columns, row, false));
  }
  for (Json &album : albums) {
    auto found = byAlbum.find(text(album, "id"));
    // An album without tracks gets an empty array, not a missing field: albumCard() reads "tracks"
    // from a const object, where the key has to exist.
    album["tracks"] = found != byAlbum.end() ? std::move(found->second) : Json::array();
  }
  page.entries = std::move(albums);
  return page;
}

// Words of a search box as the shell would hand them to `ls`: split at
// spaces, a double-quoted stretch kept whole.
std::vector<std::string> queryWords(const std::string &query) {
  // The quotes themselves are dropped: artist:"low tide" 2019 gives the two words artist:low tide
  // and 2019. `any` records that a word has begun, so a run of spaces yields no empty words while
  // a bare pair of quotes yields one. An unclosed quote runs to the end of the text.
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : query) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// The items a query selects, sorted as `ls` sorts them, one window of them.
// A free-text query reads every item (LIKE has no index to use); the
// window keeps the answer and its rendering small.
std::vector<Json> searchItems(const ReadConnections::Lease &db, const std::string &query,
                              const std::vector<std::string> &sort, int64_t offset, int limit) {
  // parseQuery() and parseSort() see the user's text. The callers expect a ToolError with
  // kExitUsage for text that cannot be understood and answer it with status 400.
  QuerySql sql =
      buildQuerySql(parseQuery(queryWords(query), Scope::Items), parseSort(sort, Scope::Items), Scope::Items);
  // The built statement becomes a subquery, and a semicolon inside the parentheses would be a
  // syntax error, so it is cut from the last one on.
  std::string statement = sql.sql.substr(0, sql.sql.rfind(';'));
  // The window's two parameters follow the query's own: with three bindings already there, the
  // limit is ?4 and the offset ?5. They must be appended in that order.
  std::size_t next = sql.bindings.size() + 1;
  sql.bindings.emplace_back(static_cast<int64_t>(limit));
  sql.bindings.emplace_back(offset);
  return objectsOf(
      db.rows(fmt::format("SELECT * FROM ({}) LIMIT ?{} OFFSET ?{};", statement, next, next + 1), sql.bindings));
}

// Chapter rows of the videos in `ids`, by video id.
std::map<std::string, std::vector<Json>> chaptersOf(const ReadConnections::Lease &db,
                                                    const std::vector<std::string> &ids) {
  std::map<std::string, std::vector<Json>> byVideo;
  if (ids.empty()) return byVideo;
  std::vector<Binding> bindings(ids.begin(), ids.end());
  // The key frame's location stays in the database; the page learns only whether there is one, as
  // 1 or 0. Sorting by start point within a video gives the order in which automaticChapters()
  // compares the rows with the sidecar's lines.
  TypedRows rows = db.rows(
      "SELECT id, video_id, name, startPoint, duration, keyFrameUri IS NOT NULL AS keyFrame "
      "FROM Chapters WHERE video_id IN " +
          parameterList(ids.size()) + " ORDER BY video_id, startPoint, id;",
      bindings);
  for (Json &chapter : objectsOf(rows)) byVideo[text(chapter, "video_id")].push_back(std::move(chapter));
  return byVideo;
}

// Chapters the chapter analyser made rather than the file's own: the
// video's ".mta" sidecar holds exactly the stored chapters. Only its
// chapter lines are compared; nothing of it is served.
bool automaticChapters(const std::string &videoPath, const std::vector<Json> &chapters) {
  if (chapters.empty() || videoPath.empty()) return false;
  std::string sidecar = sidecarOf(videoPath);
  // O_NOFOLLOW refuses a sidecar that is itself a symbolic link, and O_NONBLOCK keeps the open
  // from waiting for a writer if the name belongs to a FIFO. Any failure to open means "not
  // automatic", and the page is shown all the same.
  int fd = ::open(sidecar.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  std::string content(kMaxSidecar, '\0');
  struct stat facts {};
  // The kind of file is checked on the open descriptor, not on the path, so the file checked is
  // the file read. Anything but a regular file counts as a failed read.
  ssize_t got = ::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) ? ::read(fd, content.data(), content.size()) : -1;
  ::close(fd);
  if (got <= 0) return false;
  content.resize(static_cast<std::size_t>(got));
  // rfind with position 0 tests for a prefix without searching the rest of the text.
  if (content.rfind("VELQUIN-MTA 1\n", 0) != 0) return false;
  std::vector<std::pair<int64_t, std::string>> listed;
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t end = content.find('\n', at);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(at, end - at);
    at = end + 1;
    if (line.rfind("chapter\t", 0) != 0) continue;
    // In a line of "chapter", 1000, 2000 and "Intro" with tabs between, the tabs stand at 7, 12
    // and 17. The start is then 1000 and the name "Intro". The name is everything after the third
    // tab, so it may hold tabs itself; the field between the second and third is not compared.
    std::size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
    if (c == std::string::npos) continue;
    std::optional<int64_t> start = number(line.substr(a + 1, b - a - 1));
    if (start) listed.emplace_back(*start, line.substr(c + 1));
  }
  if (listed.size() != chapters.size()) return false;
  // The comparison goes position by position, so both lists must be in the same order. A stored
  // chapter without a start point becomes -1, which no listed start can equal because number()
  // refuses a minus sign.
  for (std::size_t i = 0; i < listed.size(); ++i)
    if (integer(chapters[i], "startPoint").value_or(-1) != listed[i].first ||
        text(chapters[i], "name") != listed[i].second)
      return false;
  return true;
}

// A track without a mood gets no badge; a mood without a known word shows its number.
std::string moodBadge(const Json &track) {
  std::optional<int64_t> mood = integer(track, "mood");
  if (!mood) return "";
  const char *word = codeMeaning("mood", *mood);
  return fmt::format("<span class=\"{}\">{}</span>", moodClass(*mood), escaped(word ? word : std::to_string(*mood)));
}

// `base` is written into the link as it is, so it must be ready for an attribute. "/albums" leads
// to "/albums?after=48", while "/photos?people=1" already has a query and gets "&amp;after=48".
// With neither link to show, the nav element is empty.
std::string pager(const std::string &base, const std::optional<int64_t> &next, bool notFirst) {
  std::string html = "<nav class=\"pager\">";
  if (notFirst) html += fmt::format("<a href=\"{}\">first page</a> ", base);
  if (next)
    html += fmt::format(R"(<a rel="next" href="{}{}after={}">next page</a>)", base,
                        base.find('?') == std::string::npos ? "?" : "&amp;", *next);
  return html + "</nav>";
}

// The caller says whether there is artwork, so an album without any gets a placeholder and not an
// image request bound to fail.
std::string albumCard(const Json &album, bool hasArtwork) {
  std::string id = text(album, "id");
  std::string html = "<article class=\"card album\">";
  if (hasArtwork)
    html += fmt::format(R"(<img class="cover" src="/artwork/{}" alt="cover of {}" loading="lazy">)", urlEncoded(id),
                        escaped(text(album, "album")));
  else
    html += "<div class=\"nocover\">no cover</div>";
  html += fmt::format(R"(<h2>{}</h2><div class="meta">{}{}</div><table class="tracks">)", escaped(text(album, "album")),
                      escaped(text(album, "artist")), album.contains("year") ? " · " + text(album, "year") : "");
  for (const Json &track : album["tracks"]) {
    html += fmt::format(
        R"(<tr class="track"><td>{}</td><td><a href="/item/{}">{}</a></td><td>{}</td><td>{}</td><td>{}</td></tr>)",
        escaped(text(track, "track")), urlEncoded(text(track, "id")), escaped(text(track, "title")),
        escaped(text(track, "artist")), lengthText(track), moodBadge(track));
  }
  return html + "</table></article>\n";
}

// Handles rows from two sources, chaptersOf() and the item page; both supply a numeric "keyFrame"
// that decides whether an image is linked.
std::string chapterStrip(const std::vector<Json> &chapters, bool automatic) {
  if (chapters.empty()) return "<p class=\"meta\">no chapters</p>";
  std::string html = fmt::format(R"(<div class="chapters" data-automatic="{}">)", automatic ? "yes" : "no");
  for (const Json &chapter : chapters) {
    html += "<figure class=\"chapter\">";
    if (integer(chapter, "keyFrame").value_or(0) != 0)
      html += fmt::format(R"(<img src="/keyframe/{}" alt="key frame" loading="lazy">)", text(chapter, "id"));
    // Start points are in milliseconds and durationText() takes seconds: 65000 is passed on as
    // 65.0.
    html += fmt::format("<figcaption>{} {}{}</figcaption></figure>",
                        durationText(static_cast<double>(integer(chapter, "startPoint").value_or(0)) / 1000.0),
                        escaped(text(chapter, "name")), automatic ? " <span class=\"auto\">(automatic)</span>" : "");
  }
  return html + "</div>";
}

// A row for results of mixed kinds, hence the kind in the first column. An item without a title is
// listed by its name, so the link has text to click.
std::string itemRow(const Json &item) {
  return fmt::format(
      "<tr class=\"item\"><td>{}</td><td><a href=\"/item/{}\">{}</a></td><td>{}</td><td>{}</td><td>{}</td><td>{}</td>"
      "<td>{}</td></tr>\n",
      escaped(text(item, "kind")), urlEncoded(text(item, "id")),
      escaped(text(item, "title").empty() ? text(item, "name") : text(item, "title")), escaped(text(item, "artist")),
      escaped(text(item, "album")), lengthText(item), moodBadge(item), escaped(text(item, "path")));
}

// An address of 127.0.0.0/8 in full (a name such as 127.0.0.1.example is
// anybody's), ::1 or localhost.
bool loopbackName(const std::string &host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  in_addr address{};
  return ::inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

bool isLoopback(const std::string &address) { return loopbackName(address); }

// Everything the view shares between the server's request threads, the watcher and the thread that
// calls run() and stop(). Handlers run at the same time on several threads, so what they share
// needs its own protection: a lease for a connection, `framework` for the session's calls, an
// atomic for the counter.
struct WebView::State {
  Session &session;
  // Must stay declared before the two connection pools: members are initialised in the order of
  // declaration, and both pools take their path and budget from `setup` after the options were
  // moved into it.
  ServeSetup setup;
  ReadConnections reads;
  // The watcher's connection, its only user: data_version counts for one
  // connection, and two connections' numbers are not to be compared.
  ReadConnections watchRead;
  BoundedServer server;
  // Stays -1 until bind() succeeds, and run() refuses to start while it is negative.
  int port = -1;
  std::string boundAddress;
  // Set once bound: the cookie's name holds the port.
  std::optional<ServeAccess> access;
  // The framework's reads and updates, one at a time: its main connection
  // is shared with its own writer thread already.
  std::mutex framework;
  // The change counter: PRAGMA data_version of a connection of its own,
  // read by a thread of its own, counted up whenever another connection
  // (this process's framework or any other process) committed.
  std::atomic<int64_t> version{1};
  // Written under watchMutex, although it is atomic, so that the watcher cannot miss the wake-up
  // between its test and its wait.
  std::atomic<bool> stopping{false};
  std::mutex watchMutex;
  std::condition_variable watchWake;
  std::thread watcher;

  State(Session &s, ServeSetup options)
      : session(s),
        setup(std::move(options)),
        reads(setup.databasePath, setup.queryBudget),
        watchRead(setup.databasePath, setup.queryBudget) {}

  void watch() {
    // -1 stands for "nothing read yet": the first reading sets the baseline and does not count as
    // a change.
    int64_t seen = -1;
    std::unique_lock<std::mutex> lock(watchMutex);
    while (!stopping) {
      // The mutex is let go during the read, so that stop() does not have to wait for a slow
      // database, and is taken again before the wait.
      lock.unlock();
      try {
        // The lease ends with this statement. As nothing else uses this pool, the next round gets
        // the same connection back, which the comparison with `seen` depends on.
        int64_t now = watchRead.lease().dataVersion();
        if (seen >= 0 && now != seen) ++version;
        // Skipped when the read throws, so a failed round keeps the last good value and the next
        // one, half a second later, still notices the change.
        seen = now;
      } catch (const ToolError &) {
      }
      lock.lock();
      watchWake.wait_for(lock, std::chrono::milliseconds(500), [&] { return stopping.load(); });
    }
  }

  static void html(httplib::Response &response, const std::string &body) {
    response.set_content(body, "text/html; charset=utf-8");
  }
  static void json(httplib::Response &response, const Json &body) {
    response.set_content(dump(body), "application/json; charset=utf-8");
  }

  // 1 to kApiMaxLimit entries a page.
  static int64_t apiLimit(const httplib::Request &request) {
    // limit=5000 becomes 1000, limit=0 becomes 1, and a missing or unreadable limit becomes 100.
    return std::clamp<int64_t>(number(request.get_param_value("limit")).value_or(kApiDefaultLimit), 1, kApiMaxLimit);
  }

  // Without a readable cursor this is 0, which starts at the first page, since SQLite numbers rows
  // from 1 by default. The page handlers also take a value above 0 as the sign to offer a "first
  // page" link.
  int64_t after(const httplib::Request &request) const { return number(request.get_param_value("after")).value_or(0); }

  std::string page(const std::string &title, const std::string &body, const std::string &query = "") const {
    return pageHtml(title, body, query, version.load());
  }

  void albums(const httplib::Request &request, httplib::Response &response) {
    ReadConnections::Lease db = reads.lease();
    Page result = albumPage(db, after(request), kPageSize);
    std::vector<std::string> ids;
    for (const Json &album : result.entries) ids.push_back(text(album, "id"));
    std::map<std::string, bool> artwork;
    if (!ids.empty()) {
      // Asks whether artwork is set, not what it is; coalesce makes a null count as empty. The
      // answer arrives as 1 or 0 and is compared as text. An id missing from the map reads as
      // false below.
      TypedRows rows =
          db.rows("SELECT id, coalesce(velquin_head('Albums', 'artwork', rowid), '') != '' FROM Albums WHERE id IN " +
                      parameterList(ids.size()) + ";",
                  std::vector<Binding>(ids.begin(), ids.end()));
      for (const auto &row : rows.rows) artwork[valueText(row[0])] = valueText(row[1]) == "1";
    }
    std::string body = result.entries.empty() ? "<p>no albums</p>" : "<section class=\"grid\">";
    for (const Json &album : result.entries) body += albumCard(album, artwork[text(album, "id")]);
    if (!result.entries.empty()) body += "</section>";
    body += pager("/albums", result.next, after(request) > 0);
    html(response, page("Albums", body));
  }

  void photos(const httplib::Request &request, httplib::Response &response) {
    ReadConnections::Lease db = reads.lease();
    // people=1: only the photos with faces.
    bool people = request.get_param_value("people") == "1";
    // The request only chooses between a constant condition and none; its text does not become
    // part of the SQL.
    Page result = itemPage(db, "image", after(request), kPageSize, people ? kImagesWithFaces : "");
    // The items carry the photos' facts (camera, exposure, place...).
    std::string body =
        people && result.entries.empty() ? "<p>no photos with people</p>" : photoGridHtml(result.entries);
    body = (people ? R"(<p class="filter"><a href="/photos">all photos</a></p>)"
                   : R"(<p class="filter"><a href="/photos?people=1">photos with people</a></p>)") +
           body;
    // The filter stays in the pager's base, otherwise the second page would show all photos again.
    body += pager(people ? "/photos?people=1" : "/photos", result.next, after(request) > 0);
    html(response, page("Photos", body));
  }

  void videos(const httplib::Request &request, httplib::Response &response) {
    ReadConnections::Lease db = reads.lease();
    Page result = itemPage(db, "video", after(request), kPageSize / 2);
    std::vector<std::string> ids;
    for (const Json &video : result.entries) ids.push_back(text(video, "id"));
    std::map<std::string, std::vector<Json>> chapters = chaptersOf(db, ids);
    std::string body = result.entries.empty() ? "<p>no videos</p>" : "";
    for (const Json &video : result.entries) {
      std::string id = text(video, "id");
      // A video without chapters gets an empty list here, which the strip shows as "no chapters"
      // and for which no sidecar is opened.
      const std::vector<Json> &strip = chapters[id];
      body += fmt::format(
          "<article class=\"card video\"><img class=\"thumb\" src=\"/thumb/{}\" alt=\"{}\" loading=\"lazy\"><h2><a "
          "href=\"/item/{}\">{}</a></h2><div class=\"meta\">{} · {}</div>{}"
          "</article>\n",
          urlEncoded(id), escaped(text(video, "name")), urlEncoded(id),
          escaped(text(video, "title").empty() ? text(video, "name") : text(video, "title")), lengthText(video),
          escaped(text(video, "format")), chapterStrip(strip, automaticChapters(text(video, "path"), strip)));
    }
    body += pager("/videos", result.next, after(request) > 0);
    html(response, page("Videos", body));
  }

  void documents(const httplib::Request &request, httplib::Response &response) {
    ReadConnections::Lease db = reads.lease();
    Page result = itemPage(db, "text", after(request), kPageSize * 2);
    std::string body = result.entries.empty() ? "<p>no documents</p>" : "<table class=\"tracks\">";
    for (const Json &document : result.entries)
      body += fmt::format("<tr class=\"document\"><td>{}</td><td>{}</td><td>{}</td></tr>\n",
                          escaped(text(document, "name")), escaped(text(document, "format")),
                          escaped(text(document, "path")));
    if (!result.entries.empty()) body += "</table>";
    body += pager("/documents", result.next, after(request) > 0);
    html(response, page("Documents", body));
  }

  void search(const httplib::Request &request, httplib::Response &response) {
    std::string query = request.get_param_value("q");
    if (query.size() > kMaxQueryText) {
      response.status = 413;
      return;
    }
    // Search pages count rows and do not use a rowid cursor, because a sorted result does not
    // follow the table's order.
    int64_t offset = number(request.get_param_value("offset")).value_or(0);
    std::string body;
    if (queryWords(query).empty()) {
      // Everything, sorted, would read the whole library for one page.
      html(response, page("Search",
                          "<p>Type what to look for: <code>lantern</code>, <code>artist:tide year:2019..</code>, "
                          "<code>kind:image , kind:video</code>.</p>",
                          query));
      return;
    }
    try {
      // One item more than the page shows: a 49th result means there is a next page, and it is
      // dropped before the rows are written. The temporary lease lives until the call has
      // returned.
      std::vector<Json> found = searchItems(reads.lease(), query, {}, offset, kPageSize + 1);
      bool more = found.size() > static_cast<std::size_t>(kPageSize);
      if (more) found.pop_back();
      body = found.empty() ? "<p>nothing found</p>" : "<table class=\"tracks results\">";
      for (const Json &item : found) body += itemRow(item);
      if (!found.empty()) body += "</table>";
      if (more)
        body += fmt::format(R"(<nav class="pager"><a rel="next" href="/search?q={}&amp;offset={}">next page</a></nav>)",
                            urlEncoded(query), offset + kPageSize);
    } catch (const ToolError &error) {
      // A query that cannot be understood is the visitor's to correct, so its message appears on
      // the page. Any other failure goes on to the wrapper in routes(), which answers 503.
      if (error.exitCode() != kExitUsage) throw;
      response.status = 400;
      body = fmt::format("<p class=\"error\">{}</p>", escaped(error.what()));
    }
    html(response, page("Search", body, query));
  }

  // The path (or album id) and kind of an item id, by the tables' keys.
  std::optional<ItemKey> itemOf(const std::string &id) {
    struct Lookup {
      MediaKind kind;
      const char *sql;
    };
    static const Lookup lookups[] = {
        {VELQUIN_KIND_AUDIO, "SELECT filePath FROM AudioExtraInfo WHERE audio_id = ?1;"},
        {VELQUIN_KIND_VIDEO, "SELECT filePath FROM VideoExtraInfo WHERE video_id = ?1;"},
        {VELQUIN_KIND_IMAGE, "SELECT filePath FROM ImageExtraInfo WHERE image_id = ?1;"},
        {VELQUIN_KIND_TEXT, "SELECT filePath FROM Texts WHERE id = ?1;"},
        {VELQUIN_KIND_ALBUM, "SELECT id FROM Albums WHERE id = ?1;"},
    };
    ReadConnections::Lease db = reads.lease();
    // The id alone does not tell the kind, so the tables are tried in this order and the first one
    // with a path for it decides. A row whose path is null is passed over. For an album the key is
    // its id, not a path.
    for (const Lookup &lookup : lookups) {
      TypedRows rows = db.rows(lookup.sql, {id});
      if (!rows.rows.empty() && !isNull(rows.rows[0][0])) return ItemKey{lookup.kind, valueText(rows.rows[0][0])};
    }
    return std::nullopt;
  }

  std::optional<Json> showOf(const ItemKey &item) {
    // Held through both the reading and the building of the document, and shared with rate(), so a
    // rating is not written in the middle of a read.
    std::lock_guard<std::mutex> lock(framework);
    try {
      return showDocument(item, readItemTables(item), false);
    } catch (const ToolError &error) {
      // This exit code is taken to mean that the item is not there, and the callers answer 404;
      // other errors travel on and become 503.
      if (error.exitCode() == kExitPartialFailure) return std::nullopt;
      throw;
    }
  }

  // The item as `ls --json` gives it, or nothing for an album.
  std::optional<Json> itemFields(const ItemKey &key, const std::string &id) {
    const char *kind = key.kind == VELQUIN_KIND_AUDIO   ? "audio"
                       : key.kind == VELQUIN_KIND_VIDEO ? "video"
                       : key.kind == VELQUIN_KIND_IMAGE ? "image"
                       : key.kind == VELQUIN_KIND_TEXT  ? "text"
                                                        : nullptr;
    if (kind == nullptr) return std::nullopt;
    // The first letter is enough, as `kind` is one of the four words above. The alias has to be
    // the one itemsOfKindWhere() uses for that kind.
    const char *alias = kind[0] == 'a' ? "a.id" : kind[0] == 'v' ? "v.id" : kind[0] == 'i' ? "i.id" : "t.id";
    ReadConnections::Lease db = reads.lease();
    std::vector<Json> found =
        objectsOf(db.rows("SELECT * FROM (" + itemsOfKindWhere(kind, std::string(alias) + " = ?1") + ");", {id}));
    if (found.empty()) return std::nullopt;
    return found.front();
  }

  void item(const httplib::Request &request, httplib::Response &response) {
    std::string id = request.matches[1];
    // The form of the id is checked before any query. A malformed id, an unknown one and an item
    // the framework does not show all end in the same 404 page.
    std::optional<ItemKey> key = validId(id) ? itemOf(id) : std::nullopt;
    std::optional<Json> shown = key ? showOf(*key) : std::nullopt;
    if (!shown) {
      response.status = 404;
      html(response, page("Not in the library", "<p>Nothing in the library has this id.</p>"));
      return;
    }
    std::string body = fmt::format("<div class=\"detail\"><p class=\"meta\">{} · {}</p>", escaped(text(*shown, "kind")),
                                   escaped(key->key));
    const Json &tables = (*shown)["tables"];
    if (key->kind == VELQUIN_KIND_VIDEO)
      body += fmt::format(R"(<img class="thumb" src="/thumb/{}" alt="thumbnail">)", urlEncoded(id));
    if (key->kind == VELQUIN_KIND_IMAGE)
      body += pictureWithFaces(tables,
                               fmt::format(R"(<img class="thumb" src="/thumb/{}" alt="thumbnail">)", urlEncoded(id)));
    // The item's fields under their labels, formatted; the stored columns
    // follow as they are.
    std::optional<Json> fields = itemFields(*key, id);
    if (fields) body += itemFactsHtml(*fields);
    if (key->kind == VELQUIN_KIND_VIDEO && tables.contains("Chapters")) {
      std::vector<Json> chapters;
      for (const Json &row : tables["Chapters"]) {
        Json chapter = row;
        // These rows come from the framework with the key frame's location and not the flag that
        // chaptersOf() selects, so the flag chapterStrip() reads is added to a copy.
        chapter["keyFrame"] = row.contains("keyFrameUri") ? 1 : 0;
        chapters.push_back(std::move(chapter));
      }
      body += "<h2>Chapters</h2>" + chapterStrip(chapters, automaticChapters(key->key, chapters));
    }
    // Leaves tracks, videos and photos, the same three kinds that rate() accepts. Without
    // allowEdits the form is missing, and the pre-routing handler would refuse the POST as well.
    if (setup.allowEdits && key->kind != VELQUIN_KIND_TEXT && key->kind != VELQUIN_KIND_ALBUM)
      body += fmt::format(
          "<form method=\"post\" action=\"/api/rate\"><input type=\"hidden\" name=\"id\" value=\"{}\">"
          "<label>rating <input type=\"number\" name=\"rating\" min=\"0\" max=\"5\"></label> "
          "<button>Save</button></form>",
          escaped(id));
    body += "<details class=\"stored\"><summary>Stored columns</summary>";
    for (const auto &[name, rows] : tables.items()) {
      if (rows.empty()) continue;
      body += fmt::format("<h2>{}</h2>", escaped(name));
      for (const Json &row : rows) {
        body += "<dl class=\"facts\">";
        for (const auto &[column, value] : row.items()) {
          // dump() would put quotes around a string, so strings are taken out directly; other
          // values keep their JSON form, and known codes get their meaning in brackets behind the
          // number.
          std::string shownValue = value.is_string() ? value.get<std::string>() : value.dump();
          if (value.is_number_integer())
            if (const char *meaning = codeMeaning(column, value.get<int64_t>()))
              shownValue += std::string(" (") + meaning + ")";
          body += fmt::format("<dt>{}</dt><dd>{}</dd>", escaped(column), escaped(shownValue));
        }
        body += "</dl>";
      }
    }
    body += "</details></div>";
    // Each later line overrides the earlier ones: the path, then the formatted title or name, then
    // the stored title of a track or video. If the result is empty, the item's key heads the page.
    std::string title = text(*shown, "path");
    if (fields) title = !text(*fields, "title").empty() ? text(*fields, "title") : text(*fields, "name");
    if (tables.contains("Audios") && !tables["Audios"].empty()) title = text(tables["Audios"][0], "title");
    if (tables.contains("Videos") && !tables["Videos"].empty() && !text(tables["Videos"][0], "title").empty())
      title = text(tables["Videos"][0], "title");
    html(response, page(title.empty() ? key->key : title, body));
  }

  // A picture the database names, read only from inside the thumbnail
  // directory; the request names a row, never a file.
  void picture(const httplib::Request &request, httplib::Response &response, const char *sql, bool numeric) {
    std::string id = request.matches[1];
    // Chapters are numbered rows and everything else has a text id, so each form gets its own
    // check and its own type of binding.
    if (numeric ? !number(id) : !validId(id)) {
      response.status = 404;
      return;
    }
    Binding key = numeric ? Binding(*number(id)) : Binding(id);
    TypedRows rows = reads.lease().rows(sql, {key});
    std::optional<ServedFile> file;
    // Takes the first row whose file can be read, in the statement's order. For thumbnails that is
    // the widest first, so a missing large picture falls back to a smaller one.
    for (const auto &row : rows.rows) {
      if (isNull(row[0])) continue;
      file = readFileInside(setup.thumbnailDirectory, valueText(row[0]));
      if (file) break;
    }
    if (!file) {
      response.status = 404;
      return;
    }
    // no-cache lets the browser keep the picture but makes it ask again before each use, because
    // the address stays the same when the picture changes.
    response.set_header("Cache-Control", "no-cache");
    response.set_content(file->bytes, file->mediaType);
  }

  void apiItems(const httplib::Request &request, httplib::Response &response) {
    int64_t limit = apiLimit(request);
    int64_t offset = number(request.get_param_value("offset")).value_or(0);
    std::string query = request.get_param_value("q");
    std::string kind = request.get_param_value("kind");
    if (query.size() > kMaxQueryText) {
      response.status = 413;
      return;
    }
    std::vector<std::string> sort;
    for (std::size_t i = 0; i < request.get_param_value_count("sort"); ++i)
      sort.push_back(request.get_param_value("sort", i));
    try {
      ReadConnections::Lease db = reads.lease();
      // A kind alone is paged by rowid, which stays cheap deep into the table. A query, a sort or
      // an offset needs the search, which pages by offset and sends no X-Next-After.
      if (!kind.empty() && query.empty() && sort.empty() && !request.has_param("offset")) {
        // Needed because itemPage() would answer an unknown kind with audio.
        if (kind != "audio" && kind != "video" && kind != "image" && kind != "text")
          fail(kExitUsage, "kind is audio, video, image or text, not '{}'", kind);
        Page result = itemPage(db, kind.c_str(), after(request), static_cast<int>(limit));
        // The cursor travels in a header so that the body stays a plain array; a missing header
        // tells the client that this was the last page.
        if (result.next) response.set_header("X-Next-After", std::to_string(*result.next));
        json(response, Json(result.entries));
        return;
      }
      // The kind becomes one more word of the query: kind=audio with q=tide is parsed as
      // "kind:audio tide".
      if (!kind.empty()) query = "kind:" + kind + " " + query;
      json(response, Json(searchItems(db, query, sort, offset, static_cast<int>(limit))));
    } catch (const ToolError &error) {
      if (error.exitCode() != kExitUsage) throw;
      response.status = 400;
      json(response, Json{{"error", error.what()}});
    }
  }

  void apiAlbums(const httplib::Request &request, httplib::Response &response) {
    int64_t limit = apiLimit(request);
    Page result = albumPage(reads.lease(), after(request), static_cast<int>(limit));
    if (result.next) response.set_header("X-Next-After", std::to_string(*result.next));
    json(response, Json(result.entries));
  }

  void apiShow(const httplib::Request &request, httplib::Response &response) {
    std::string id = request.get_param_value("id");
    std::optional<ItemKey> key = validId(id) ? itemOf(id) : std::nullopt;
    std::optional<Json> shown = key ? showOf(*key) : std::nullopt;
    if (!shown) {
      response.status = 404;
      json(response, Json{{"error", "not in the library"}});
      return;
    }
    json(response, *shown);
  }

  void apiChanges(const httplib::Request &request, httplib::Response &response) {
    int64_t now = version.load();
    std::optional<int64_t> since = number(request.get_param_value("since"));
    response.set_header("Cache-Control", "no-store");
    // Compared for inequality, not for "newer": the counter begins at 1 with each start, so a page
    // left open across a restart may hold a higher number and must still learn of a change. A
    // missing or unreadable `since` counts as changed.
    json(response, Json{{"version", now}, {"changed", !since || *since != now}});
  }

  // The one edit offered: a rating (the preference column) of a track,
  // video or photo, through VelquinUpdate.
  void rate(const httplib::Request &request, httplib::Response &response) {
    std::string id = request.get_param_value("id"), rating = request.get_param_value("rating");
    std::optional<int64_t> value = number(rating);
    std::optional<ItemKey> key = validId(id) ? itemOf(id) : std::nullopt;
    // Only the upper end is tested, as number() lets no minus sign through. The tests run from
    // left to right, so `value` and `key` are known to be set before they are read.
    if (!value || *value > 5 || !key ||
        (key->kind != VELQUIN_KIND_AUDIO && key->kind != VELQUIN_KIND_VIDEO && key->kind != VELQUIN_KIND_IMAGE)) {
      response.status = 400;
      json(response, Json{{"error", "give the id of a track, video or photo and a rating of 0 to 5"}});
      return;
    }
    ResultCode result;
    {
      // Covers the update alone; the answer is written after the lock is released.
      std::lock_guard<std::mutex> lock(framework);
      result = updateRating(*key, static_cast<int>(*value));
    }
    if (result != 0) {
      response.status = result == VELQUIN_NOT_STORED ? 404 : 503;
      json(response, Json{{"error", failureWords(result)}, {"result", result}});
      return;
    }
    // The item page's own form goes back to the page; a program gets JSON.
    if (request.get_header_value("Accept").find("text/html") != std::string::npos) {
      // Status 303 makes the browser fetch the page with GET, so reloading it does not send the
      // rating again. The id has passed validId() and needs no encoding in the address.
      response.set_redirect("/item/" + id, 303);
      return;
    }
    json(response, Json{{"id", id}, {"rating", *value}});
  }

  // Requests that change the library come from the view's own pages only:
  // the browser names their origin, and it must be this server.
  bool sameOrigin(const httplib::Request &request) const {
    std::string origin = request.get_header_value("Origin");
    std::string host = request.get_header_value("Host");
    if (origin.empty() || host.empty() || origin != "http://" + host) return false;
    std::string site = request.get_header_value("Sec-Fetch-Site");
    return site.empty() || site == "same-origin";
  }

  void routes() {
    using httplib::Request;
    using httplib::Response;
    // Makes a route handler out of a member function and turns what it throws into a status. The
    // handlers deal with usage errors themselves, so a ToolError that arrives here is reported as
    // a library that cannot be read for now.
    auto guarded = [this](void (State::*handler)(const Request &, Response &)) {
      return [this, handler](const Request &request, Response &response) {
        try {
          (this->*handler)(request, response);
        } catch (const ToolError &error) {
          response.status = 503;
          response.set_content(std::string("the library cannot be read now: ") + error.what(),
                               "text/plain; charset=utf-8");
        } catch (const std::exception &error) {
          response.status = 500;
          response.set_content(error.what(), "text/plain; charset=utf-8");
        }
      };
    };
    server.set_pre_routing_handler([this](const Request &request, Response &response) {
      // Set before any check, so that refusals carry these headers as well. The policy allows
      // images, styles, scripts and connections from this server alone, which means inline scripts
      // and styles in a page do not work.
      response.set_header(
          "Content-Security-Policy",
          "default-src 'none'; img-src 'self'; style-src 'self'; script-src 'self'; connect-src 'self'; "
          "form-action 'self'; base-uri 'none'; frame-ancestors 'none'");
      response.set_header("X-Content-Type-Options", "nosniff");
      response.set_header("Referrer-Policy", "no-referrer");
      // `access` is empty until bind() has succeeded, and without it nothing is served. Handled
      // ends the request with the response as it stands; Unhandled lets it go on to the routes.
      if (!access || access->admit(request, response) != ServeAccess::Verdict::kServe)
        return httplib::Server::HandlerResponse::Handled;
      if (bodyOfUnknownLength(request)) {
        response.status = 411;
        response.set_content("a request's body must say its length (Content-Length)", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      }
      // Stands before the routes, so any POST route added later is covered by the same two
      // conditions.
      if (request.method == "POST" && (!setup.allowEdits || !sameOrigin(request))) {
        response.status = 403;
        response.set_content(setup.allowEdits ? "edits come from this server's own pages only"
                                              : "the library is read-only here (serve --allow-edits offers edits)",
                             "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_logger([this](const Request &request, const Response &response) {
      if (!setup.log) return;
      // The path is decoded: a line feed in it must not start a line of its own.
      std::string path = request.path;
      for (char &c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
      // The path comes without its query string, so search texts and other parameters are not
      // logged.
      setup.log(fmt::format("{} {} {}", request.method, path, response.status));
    });
    server.Get("/", [](const Request &, Response &response) { response.set_redirect("/albums"); });
    server.Get("/albums", guarded(&State::albums));
    server.Get("/photos", guarded(&State::photos));
    server.Get("/videos", guarded(&State::videos));
    server.Get("/documents", guarded(&State::documents));
    server.Get("/search", guarded(&State::search));
    // The pattern takes one path segment without a slash; the handler reads it as matches[1].
    server.Get(R"(/item/([^/]+))", guarded(&State::item));
    server.Get(R"(/artwork/([^/]+))", [this](const Request &request, Response &response) {
      guardedPicture(request, response, "SELECT artwork FROM Albums WHERE id = ?1;", false);
    });
    server.Get(R"(/thumb/([^/]+))", [this](const Request &request, Response &response) {
      guardedPicture(request, response,
                     "SELECT filePath FROM Thumbnails WHERE content_id = ?1 ORDER BY width DESC, id;", false);
    });
    server.Get(R"(/keyframe/([^/]+))", [this](const Request &request, Response &response) {
      guardedPicture(request, response, "SELECT keyFrameUri FROM Chapters WHERE id = ?1;", true);
    });
    server.Get("/static/style.css", [](const Request &, Response &response) {
      response.set_content(styleSheet(), "text/css; charset=utf-8");
    });
    server.Get("/static/live.js", [](const Request &, Response &response) {
      response.set_content(kLiveScript, "text/javascript; charset=utf-8");
    });
    server.Get("/api/items", guarded(&State::apiItems));
    server.Get("/api/albums", guarded(&State::apiAlbums));
    server.Get("/api/show", guarded(&State::apiShow));
    server.Get("/api/changes", guarded(&State::apiChanges));
    server.Post("/api/rate", guarded(&State::rate));
    // Fills in a body where a handler set a status and nothing else, as picture() and the length
    // check in search() do; messages already written are kept.
    server.set_error_handler([](const Request &, Response &response) {
      if (response.body.empty()) response.set_content(fmt::format("{}: nothing here", response.status), "text/plain");
    });
  }

  // The counterpart of guarded() for handlers that need a statement as well. It gives no reason in
  // the body, since the answer was meant to be an image.
  void guardedPicture(const httplib::Request &request, httplib::Response &response, const char *sql, bool numeric) {
    try {
      picture(request, response, sql, numeric);
    } catch (const std::exception &) {
      response.status = 503;
    }
  }
};

WebView::WebView(Session &session, ServeSetup setup) : state_(std::make_unique<State>(session, std::move(setup))) {
  State &s = *state_;
  // A setting of 0 threads would leave nobody to answer, so there is at least one.
  std::size_t threads = std::max<std::size_t>(1, s.setup.threads);
  s.server.useThreads(threads);
  s.server.set_payload_max_length(kMaxBody);
  // The first number is seconds and the second microseconds, here and in the next two calls: 5 s
  // to read, 10 s to write and an idle interval of a tenth of a second.
  s.server.set_read_timeout(5, 0);
  s.server.set_write_timeout(10, 0);
  s.server.set_idle_interval(0, 100000);
  s.server.set_keep_alive_timeout(5);
  s.server.set_keep_alive_max_count(100);
  // The library's default also sets SO_REUSEPORT, which lets a second
  // server bind the same port and take half of its connections; the
  // address alone is reused, so a restart finds its port free at once.
  s.server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  s.routes();
}

// The watcher must be told to stop before it is joined, or the join would not return. It is
// joinable only if run() was called, and destroying a std::thread that is still joinable ends the
// program.
WebView::~WebView() {
  stop();
  if (state_->watcher.joinable()) state_->watcher.join();
}

int WebView::bind(const std::string &address, int port) {
  State &s = *state_;
  s.boundAddress = address == "localhost" ? "127.0.0.1" : address;
  // With port 0 the system picks a free port and its number is kept. Both branches leave -1 when
  // binding fails.
  if (port == 0)
    s.port = s.server.bind_to_any_port(s.boundAddress);
  else
    s.port = s.server.bind_to_port(s.boundAddress, port) ? port : -1;
  // Comes after binding because the access rules need the real port, which is unknown until then
  // when port 0 was asked for.
  if (s.port >= 0) s.access.emplace(s.setup.token, s.boundAddress, s.setup.allowedHosts, s.port);
  return s.port;
}

// Useful after a successful bind(); before it the port is still -1 and there is no access query to
// append.
std::string WebView::openingUrl(const std::string &shownHost) const {
  const State &s = *state_;
  return fmt::format("http://{}:{}/{}", shownHost, s.port, s.access ? s.access->urlQuery() : "");
}

bool WebView::run() {
  State &s = *state_;
  // Listening needs a bound port. The watcher starts first, so the counter is already being kept
  // when the first page is served. Call this once per view: assigning over a running std::thread
  // would end the program.
  if (s.port < 0) return false;
  s.watcher = std::thread([&s] { s.watch(); });
  return s.server.listen_after_bind();
}

void WebView::stop() {
  State &s = *state_;
  {
    // The flag changes under the watcher's mutex and the notification follows. The watcher
    // therefore either sees the flag before it waits or is woken from the wait, and does not sleep
    // out its half second. Stopping the server makes run() return.
    std::lock_guard<std::mutex> lock(s.watchMutex);
    s.stopping = true;
  }
  s.watchWake.notify_all();
  s.server.stop();
}

}  // namespace velquin::tool
