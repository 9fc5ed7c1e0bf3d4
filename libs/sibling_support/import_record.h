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

// The frame of a read entry point: *record is emptied first and set only on
// VELQUIN_OK; nothing may cross the C boundary, so whatever `read` throws
// (a memory shortage, a parser's error) answers `failure`.
template <typename Record, typename Read>
int32_t handOutRecord(VelquinImportRecord **record, int32_t failure, Read read) {
  if (record == nullptr) return VELQUIN_MISSING_ARGUMENT;
  *record = nullptr;
  try {
    std::unique_ptr<Record> made;
    int32_t result = read(made);
    if (result == VELQUIN_OK) *record = made.release();
    return result;
  } catch (...) {
    return failure;
  }
}

// The frame of a write entry point: the record is released whatever
// happens; a null db only releases it (a cancelled batch).
template <typename Record, typename Write>
int32_t writeHandedRecord(VelquinImportRecord *record, sqlite3 *db, MediaKind kind, int32_t failure, Write write) {
  std::unique_ptr<Record> owned = takeRecord<Record>(record, kind);
  if (db == nullptr) return VELQUIN_OK;
  if (!owned) return VELQUIN_MISSING_ARGUMENT;
  try {
    return write(*owned);
  } catch (...) {
    return failure;
  }
}

}  // namespace velquin::sibling

#endif  // VELQUIN_SIBLING_SUPPORT_IMPORT_RECORD_H
