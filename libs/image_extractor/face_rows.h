// The Faces rows of one image, and the names of the people that face tags
// gave, which the Faces table has no column for: those go to the person
// file beside the database (include/velquin.h, "Person names").
#ifndef VELQUIN_IMAGE_EXTRACTOR_FACE_ROWS_H
#define VELQUIN_IMAGE_EXTRACTOR_FACE_ROWS_H

#include <sqlite3.h>

#include <string>
#include <vector>

#include "face_detection/face_box.h"

namespace velquin::image {

// One row per face, after the image's Images row (the table's insert
// check wants it). False when a row could not be written.
bool insertFaceRows(sqlite3 *db, const std::string &imageId, const std::vector<faces::FaceBox> &faces);

// "<database file>.people": the person file of the database `db` has open
// as "main"; empty for a database without a file (in memory, temporary).
std::string personFileOf(sqlite3 *db);

}  // namespace velquin::image

#endif  // VELQUIN_IMAGE_EXTRACTOR_FACE_ROWS_H
