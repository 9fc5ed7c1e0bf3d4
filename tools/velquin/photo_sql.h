// SQL functions the queries of photographs use, registered on each
// connection the tool queries through:
//
//   velquin_distance_km(lat1, lon1, lat2, lon2)  kilometres between two places
//   velquin_lens(path)   the lens model the file's EXIF names, or NULL
//   velquin_focal(path)  the focal length in millimetres, or NULL
//
// The library keeps neither the lens nor the focal length, so those two
// are read from the file itself (its EXIF header only) the first time a
// query asks, and kept for the file's modification time.
#ifndef VELQUIN_TOOL_PHOTO_SQL_H
#define VELQUIN_TOOL_PHOTO_SQL_H

struct sqlite3;

namespace velquin::tool {

// 0 on success, else SQLite's code.
int registerPhotoFunctions(sqlite3 *db);

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_PHOTO_SQL_H
