// The import of one video file: its Videos and VideoExtraInfo rows, one
// thumbnail with its Thumbnails row, and its chapters (each with a key-frame
// picture) and summaries.
//
// Chapters come from the container when it has any; otherwise from the
// ".mta" sidecar (the chapter analyser's result) named in the argument
// vector or lying beside the video (its path plus ".mta"). Summaries come
// from the sidecar alone.
//
// Results:
//   0   imported, with its thumbnail.
//   20  imported with a shortfall: no thumbnail (the file has no video
//       stream, no picture of it decodes, the thumbnail directory is
//       missing or cannot be written), or a sidecar that was present could
//       not be read (its chapters and summaries are then missing).
//   11  no video path in the argument vector, or no connection.
//   15  a row could not be written; nothing was kept.
//   21  not a readable video: the file cannot be read or is no regular file
//       (a FIFO, socket or device is never opened so that it could block),
//       FFmpeg finds no container in it, or the container has neither video
//       nor audio. Nothing was written.
//
// Time budget: kImportBudget (sibling_support/time_budget.h, 10 s) for the
// whole import. The container must be opened and probed within it (else
// 21); key frames still to be grabbed when it runs out are left out (the
// chapters keep a NULL keyFrameUri, a missing thumbnail makes it 20).
//
// A sidecar that is no regular file (a FIFO planted as "<video>.mta", or
// named in the vector) counts as present and unreadable: 20.
#ifndef VELQUIN_VIDEO_EXTRACTOR_VIDEO_IMPORT_H
#define VELQUIN_VIDEO_EXTRACTOR_VIDEO_IMPORT_H

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sibling_support/file_record.h"
#include "sibling_support/import_record.h"
#include "sibling_support/staged_file.h"
#include "velquin.h"
#include "video_extractor/video_facts.h"

namespace velquin::video {

inline constexpr int32_t kVideoNotReadable = 21;

// Thumbnails and key frames go to `thumbnailDir` (created when missing),
// named from the video's id: "<id>.jpg", "<id>-chapter<N>.jpg".
int32_t importVideo(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir, int32_t chosenSlot = 0);

// What the read half learns of one video, with its thumbnail and key-frame
// files written under staging names; the write half stores it.
struct VideoRecord : VelquinImportRecord {
  VideoRecord() : VelquinImportRecord(VELQUIN_KIND_VIDEO) {}
  std::string id;
  sibling::FileRecord file;
  VideoFacts facts;
  std::vector<ChapterSpan> chapters;
  std::vector<ChapterSpan> summaries;
  std::optional<sibling::StagedThumbnail> thumbnail;
  std::vector<std::optional<sibling::StagedFile>> keyFrames;  // one per chapter
  // A sidecar was present but could not be read.
  bool sidecarShort = false;
  // A chapter's picture was grabbed but its key frame could not be written
  // (a full or unwritable thumbnail directory).
  bool keyFramesShort = false;
};

// Touches no connection; safe on any thread. 0 and the record, or the
// import's failure (11, 21) with nothing left on disk.
int32_t readVideo(CommandArguments *arguments, const char *thumbnailDir, std::unique_ptr<VideoRecord> &record,
                  int32_t chosenSlot = 0);
// The rows through `db` and the files' final names (0, 20 or 15, as the
// import answers). The record's files go with it unless stored.
int32_t writeVideo(VideoRecord &record, sqlite3 *db);

}  // namespace velquin::video

#endif  // VELQUIN_VIDEO_EXTRACTOR_VIDEO_IMPORT_H
