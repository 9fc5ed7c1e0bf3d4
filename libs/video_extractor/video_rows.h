// The rows of one video file: Videos, VideoExtraInfo, Chapters, Summaries.
#ifndef VELQUIN_VIDEO_EXTRACTOR_VIDEO_ROWS_H
#define VELQUIN_VIDEO_EXTRACTOR_VIDEO_ROWS_H

#include <sqlite3.h>

#include <optional>
#include <string>

#include "sibling_support/file_record.h"
#include "video_extractor/video_facts.h"

namespace velquin::video {

// Chapters.mediaPositionType and Summaries.mediaDurationType: startPoint
// and duration count milliseconds from the start of the video.
inline constexpr int kMillisecondPositions = 1;

bool insertVideoRow(sqlite3 *db, const std::string &id, const VideoFacts &facts);
bool insertVideoExtraInfoRow(sqlite3 *db, const std::string &id, const VideoFacts &facts,
                             const sibling::FileRecord &file);
// The Videos row must exist first: an insert trigger refuses a chapter
// without its video.
bool insertChapterRow(sqlite3 *db, const std::string &id, const ChapterSpan &chapter,
                      const std::optional<std::string> &keyFrameUri);
// A summary's key frame is not removed with the video's metadata, so the
// extractor writes none: keyFrameUri stays NULL.
bool insertSummaryRow(sqlite3 *db, const std::string &id, const ChapterSpan &summary);

}  // namespace velquin::video

#endif  // VELQUIN_VIDEO_EXTRACTOR_VIDEO_ROWS_H
