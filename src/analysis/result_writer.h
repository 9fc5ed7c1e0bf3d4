// The result writer: stores queued mood and image results in batched
// transactions on the main connection and tells the host
// (VELQUIN_EVENT_MOOD_STORED and VELQUIN_EVENT_IMAGE_STORED).
#ifndef VELQUIN_ANALYSIS_RESULT_WRITER_H
#define VELQUIN_ANALYSIS_RESULT_WRITER_H

#include <atomic>
#include <chrono>

#include "analysis/control.h"
#include "analysis/queues.h"
#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

// The longest wait between two passes when nobody wakes the writer.
inline constexpr std::chrono::seconds kWriterPassInterval{10};

// The writer thread. `publishedDb` is null until the database is open and
// after it is withdrawn; it is read at every pass.
void writerMain(AnalysisControl &control, AnalysisQueues &queues, const std::atomic<MetadataDb *> &publishedDb);

// 0 stored; 11 no record; 13 no id; 15 database failure.
[[nodiscard]] ResultCode writeMoodResult(MetadataDb &db, const char *id, const MoodResult *record);
// Thumbnail descriptions that were inserted are taken off the record.
[[nodiscard]] ResultCode writeImageResult(MetadataDb &db, const char *id, ImageResult *record);

}  // namespace velquin

#endif  // VELQUIN_ANALYSIS_RESULT_WRITER_H
