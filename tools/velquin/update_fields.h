// The editable fields of the update records, one row per field: which
// record (kind and selector) holds it, its type and where it lies. The
// update builds a record from FIELD=VALUE pairs with every other field
// absent.
#ifndef VELQUIN_TOOL_UPDATE_FIELDS_H
#define VELQUIN_TOOL_UPDATE_FIELDS_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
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

// A record's bytes with every field absent: null texts, -1 for integers,
// -1.0 for reals. Reserved fields stay zero; the update never reads them.
struct RecordBuffer {
  // calloc: every byte zero (an array of max_align_t would leave the
  // padding of its long double unset) and aligned for any field.
  explicit RecordBuffer(const RecordLayout &layout) : bytes(static_cast<char *>(std::calloc(1, layout.size))) {
    if (!bytes) throw std::bad_alloc();
    for (const FieldLayout &field : layout.fields) {
      if (field.type == FieldType::Int) store<int32_t>(field, -1);
      if (field.type == FieldType::Real) store<double>(field, -1.0);
    }
  }
  template <typename T>
  void store(const FieldLayout &field, T value) {
    std::memcpy(bytes.get() + field.offset, &value, sizeof value);
  }
  struct Free {
    void operator()(char *p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> bytes;
  std::deque<std::string> texts;  // owns the values the text fields point to; never moves them
};

}  // namespace velquin::tool

#endif  // VELQUIN_TOOL_UPDATE_FIELDS_H
