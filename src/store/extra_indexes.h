// Indexes beyond the eleven of a new database's creation texts, which the
// lookups of a large library need: without them the album lookup of every
// imported track, the orphan-album check of every deleted track and the
// album listing each scan a whole table. They are created on every open
// ("CREATE INDEX IF NOT EXISTS"), so a library made by an older version
// gains them and one that has them is left as it is.
#ifndef VELQUIN_STORE_EXTRA_INDEXES_H
#define VELQUIN_STORE_EXTRA_INDEXES_H

#include <array>

#include <sqlite3.h>

namespace velquin {

struct ExtraIndex {
  const char *name;
  const char *table;
  const char *sql;
};

inline constexpr std::array<ExtraIndex, 2> kExtraIndexes = {{
    // The audio extractor finds an album by title and album artist.
    {"Index11_Albums_Title", "Albums",
     "CREATE INDEX IF NOT EXISTS Index11_Albums_Title ON Albums (title, artistName);"},
    // The tracks of one album: the orphan check after a track's deletion,
    // the album's own deletion, the album listing and the compilation lookup.
    {"Index12_Audio_Album_Album", "Audio_Album",
     "CREATE INDEX IF NOT EXISTS Index12_Audio_Album_Album ON Audio_Album (album_id);"},
}};

// Creates the missing ones in one transaction on `connection`. A table that
// the database lacks (a host's own schema) is skipped silently. A failure
// (a read-only file, a lock held past the busy budget) is printed and leaves
// the database as it was; the framework works without the indexes, only
// slower, so it never fails a start. Answers false after such a failure.
bool ensureExtraIndexes(sqlite3 *connection);

}  // namespace velquin

#endif  // VELQUIN_STORE_EXTRA_INDEXES_H
