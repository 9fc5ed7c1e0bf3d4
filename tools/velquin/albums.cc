// `velquin albums`: every album with its artist and number of tracks.
#include "commands.h"
#include "console.h"
#include "result_table.h"

namespace velquin::tool {

namespace {
// The left join keeps albums that have no tracks, and counting audio_id skips the NULL such a row
// carries, so an empty album shows 0 tracks where count(*) would show 1.
constexpr const char *kAlbumsSql =
    "SELECT Albums.id AS id, Albums.title AS title, Albums.artistName AS artist, Albums.date AS date,"
    " count(Audio_Album.audio_id) AS tracks"
    " FROM Albums LEFT JOIN Audio_Album ON Audio_Album.album_id = Albums.id"
    " GROUP BY Albums.id ORDER BY Albums.artistName, Albums.title;";
}  // namespace

int runAlbums(Session &, bool json) {
  long mark = Console::logMark();
  ReadResult albums = queryTable(kAlbumsSql);
  // VELQUIN_NO_ROW means an empty result, not a failure, and goes on to the branches below.
  if (albums.result != 0 && albums.result != VELQUIN_NO_ROW) frameworkFailure("cannot list the albums", albums.result, mark);
  if (json) {
    print("{}\n", dumpJson(tableToJson(albums.table)));
  } else if (albums.table.rows.empty()) {
    print("no albums\n");
  } else {
    printTable(albums.table, false, Layout::Grid);
  }
  return 0;
}

}  // namespace velquin::tool
