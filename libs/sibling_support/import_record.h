// The record that the read half of a split import (sibling_entry_points.h)
// hands to its write half. Each extractor derives its own; the destructor
// is virtual, so whichever write entry point is handed a record can release
// it, and it takes the record's temporary files with it.
#ifndef VELQUIN_SIBLING_SUPPORT_IMPORT_RECORD_H
#define VELQUIN_SIBLING_SUPPORT_IMPORT_RECORD_H

#include <cstdint>
#include <memory>
#include <utility>

#include "velquin.h"

struct VelquinImportRecord {
  explicit VelquinImportRecord(MediaKind recordKind) : kind(recordKind) {}
  virtual ~VelquinImportRecord() = default;
  VelquinImportRecord(const VelquinImportRecord &) = delete;
  VelquinImportRecord &operator=(const VelquinImportRecord &) = delete;

  const MediaKind kind;
};

namespace velquin::sibling {

// Takes back a record handed out by a read entry point. Null when the
// record is null or of another kind (a host's mistake): such a record is
// released all the same, so that its files do not stay behind.
template <typename Record>
std::unique_ptr<Record> takeRecord(VelquinImportRecord *record, MediaKind kind) {
  std::unique_ptr<VelquinImportRecord> owned(record);
  if (!owned || owned->kind != kind) return nullptr;
  return std::unique_ptr<Record>(static_cast<Record *>(owned.release()));
}

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_IMPORT_RECORD_H
