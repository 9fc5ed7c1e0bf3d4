// The people that face tags named, from the framework's person file beside
// the database ("<database>.people", table PersonNames: image_id, face_id,
// name; see include/velquin.h): `ls person:NAME` and `show`.
#ifndef VELQUIN_TOOL_PERSON_NAMES_H
#define VELQUIN_TOOL_PERSON_NAMES_H

#include <cstdint>
#include <string>
#include <vector>

#include "query_fields.h"
#include "result_table.h"

namespace velquin::tool {

struct NamedFace {
  std::string imageId;
  int64_t faceId = 0;
  std::string name;
};

// Faces whose person's name contains `text` (letter case ignored), or all
// when it is empty. None when the library has no person file.
std::vector<NamedFace> facesNamed(const std::string &text);

// The face ids and names of one image, as a table "People" (face_id, name)
// for `show`; no rows when none is named.
Table peopleOfImage(const std::string &imageId);

// The query word person:NAME. Not a column of the listings: its condition
// is built from the person file (personCondition).
const QueryField &personField();

// An SQL condition over the items' "id" that holds for images with a face
// of a person whose name contains `text`; `parameter` binds a value and
// answers its placeholder.
template <typename Parameter>
std::string personCondition(const std::string &text, Parameter parameter) {
  std::string pairs;
  for (const NamedFace &face : facesNamed(text))
    pairs +=
        (pairs.empty() ? "" : ", ") + std::string("(") + parameter(face.imageId) + ", " + parameter(face.faceId) + ")";
  if (pairs.empty()) return "0";
  // "id" outside the subquery: inside it, it would name Faces.id.
  return "\"id\" IN (SELECT pf.image_id FROM Faces pf WHERE (pf.image_id, pf.id) IN (VALUES " + pairs + "))";
}

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_PERSON_NAMES_H
