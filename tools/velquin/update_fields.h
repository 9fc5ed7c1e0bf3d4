// The editable fields of the update records, one row per field: which
// record (kind and selector) holds it, its type and where it lies. The
// update builds a record from FIELD=VALUE pairs with every other field
// absent.
#ifndef VELQUIN_TOOL_UPDATE_FIELDS_H
#define VELQUIN_TOOL_UPDATE_FIELDS_H

#include <cstddef>
#include <vector>

#include "velquin.h"

namespace velquin::tool {

enum class FieldType { Text, Int, Real };

// Where one field lies in its update record, and how its text is parsed.
struct FieldLayout {
  const char *name;
  FieldType type;
  std::size_t offset;
};

// One update record's memory layout: its size and the fields the tool fills.
struct RecordLayout {
  MediaKind kind;
  UpdateSelector selector;
  const char *table;
  std::size_t size;
  std::vector<FieldLayout> fields;
};

// Records of the main and extra-information tables of audio files, videos
// and images, and of albums.
const std::vector<RecordLayout> &recordLayouts();

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_UPDATE_FIELDS_H
