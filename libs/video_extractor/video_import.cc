/*
 * Splits the import of one video into a read half and a write half. Reading probes the container,
 * fills gaps from the sidecar and stages the pictures; writing gives those files their final names
 * and stores all rows under one savepoint. The VideoRecord carries everything between the halves,
 * so writing does not go back to the video. Files must be published before the commit and kept
 * only after it.
 */
#include "video_extractor/video_import.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "sibling_support/chapter_sidecar.h"
#include "sibling_support/file_record.h"
#include "sibling_support/media_file.h"
#include "sibling_support/media_id.h"
#include "sibling_support/savepoint.h"
#include "sibling_support/staged_file.h"
#include "sibling_support/text_bound.h"
#include "sibling_support/thumbnail_file.h"
#include "sibling_support/thumbnail_row.h"
#include "video_extractor/frame_grabber.h"
#include "video_extractor/video_facts.h"
#include "video_extractor/video_rows.h"

namespace velquin::video {
namespace {

// Key-frame pictures of one video; later chapters keep a NULL keyFrameUri.
constexpr std::size_t kMaxKeyFrames = 64;
// Without a known duration, the thumbnail shows the picture at one second.
constexpr int64_t kThumbnailFallbackMs = 1000;

// Content missing while present is true is what becomes sidecarShort; a video without any sidecar
// is no shortfall.
struct SidecarContent {
  bool present = false;
  std::optional<sibling::ChapterSidecar> content;  // absent when unreadable
};

// A path named in the argument vector wins and counts as present without a look at the disk, so
// failing to read it is reported rather than passed over.
SidecarContent findSidecar(CommandArguments *arguments, const std::string &videoPath) {
  SidecarContent sidecar;
  std::string path;
  if (const char *named = sibling::firstPathEndingWith(arguments, kSidecarSuffix)) {
    path = named;
  } else {
    path = sidecarPathOf(videoPath.c_str()).value_or(std::string());
    // Present is whatever holds the name; reading it (below) accepts only a
    // regular file, so a FIFO planted there counts as unreadable.
    if (sibling::sidecarOwnerAt(path) == sibling::SidecarOwner::kNone) return sidecar;
  }
  sidecar.present = true;
  sidecar.content = sibling::readChapterSidecar(path);
  return sidecar;
}

std::vector<ChapterSpan> spansOf(const std::vector<sibling::SidecarSegment> &segments) {
  std::vector<ChapterSpan> spans;
  spans.reserve(segments.size());
  for (const auto &segment : segments) spans.push_back({segment.startMs, segment.durationMs, segment.name});
  return spans;
}

}  // namespace

// Every failing return comes before the first picture is staged, and `record` is assigned in the
// last step alone, so a failure leaves the caller's pointer as it was.
int32_t readVideo(CommandArguments *arguments, const char *thumbnailDir, std::unique_ptr<VideoRecord> &record,
                  int32_t chosenSlot) {
  const char *path = sibling::pathToImport(arguments, chosenSlot, VELQUIN_KIND_VIDEO);
  if (path == nullptr) return VELQUIN_MISSING_ARGUMENT;
  // The clock starts before the file is touched. Declared before `input`, the deadline is also
  // destroyed after it.
  sibling::Deadline deadline(sibling::kImportBudget);
  std::optional<sibling::FileRecord> file = sibling::fileRecordOf(path);
  if (!file) return kVideoNotReadable;
  std::unique_ptr<sibling::MediaFile> input = sibling::MediaFile::open(path, deadline);
  if (!input) return kVideoNotReadable;
  auto read = std::make_unique<VideoRecord>();
  VideoFacts &facts = read->facts;
  facts = readVideoFacts(input->context(), path);
  // Either kind of stream is enough: videoStream -1 with an acodec of "aac" goes on, and the
  // import then ends without a thumbnail.
  if (facts.videoStream < 0 && !facts.acodec) return kVideoNotReadable;

  SidecarContent sidecar = findSidecar(arguments, path);
  std::vector<ChapterSpan> &chapters = read->chapters;
  chapters = facts.chapters;
  if (sidecar.content) {
    if (chapters.empty()) chapters = spansOf(sidecar.content->chapters);
    read->summaries = spansOf(sidecar.content->summaries);
  }
  read->sidecarShort = sidecar.present && !sidecar.content;

  // The id has to exist before the pictures, whose file names are built from it.
  const std::string &id = read->id = sibling::newMediaId();
  // One slot per chapter from the start keeps keyFrames[i] paired with chapters[i] when a grab
  // fails or the loop ends early. With 70 chapters, slots 64 to 69 stay empty.
  read->keyFrames.resize(chapters.size());
  // A null, empty or unusable directory is no failure: the grabber stays null and the rows are
  // stored without pictures.
  bool canWrite = thumbnailDir != nullptr && *thumbnailDir != '\0' && sibling::ensureThumbnailDirectory(thumbnailDir);
  std::unique_ptr<FrameGrabber> grabber = canWrite ? FrameGrabber::open(*input, facts.videoStream) : nullptr;
  if (grabber) {
    // A length of 95000 ms puts the thumbnail at 9500 ms. It is grabbed ahead of the key frames,
    // so it has the first claim on the time budget.
    int64_t at = facts.playLengthMs ? *facts.playLengthMs / 10 : kThumbnailFallbackMs;
    if (auto picture = grabber->grab(at))
      read->thumbnail = sibling::stageThumbnailFile(*picture, sibling::thumbnailPathFor(thumbnailDir, id), id);
    for (std::size_t i = 0; i < chapters.size() && i < kMaxKeyFrames && !input->pastDeadline(); ++i) {
      const ChapterSpan &chapter = chapters[i];
      // A sidecar's times may be anything up to the end of their range.
      int64_t endMs = 0;
      // Plain signed addition would be undefined on overflow. A start of INT64_MAX - 10 with a
      // duration of 1000 ends at INT64_MAX.
      if (__builtin_add_overflow(chapter.startMs, chapter.durationMs, &endMs)) endMs = INT64_MAX;
      auto picture = grabber->grab(chapter.startMs, endMs);
      // A chapter whose picture cannot be grabbed just keeps its empty slot; unlike a failed
      // staging below, it does not set keyFramesShort.
      if (!picture) continue;
      std::string framePath = sibling::thumbnailPathFor(thumbnailDir, id, "-chapter" + std::to_string(i + 1));
      if (auto staged = sibling::stageThumbnailFile(*picture, framePath, id))
        read->keyFrames[i] = std::move(staged->file);
      else
        read->keyFramesShort = true;
    }
  }
  read->file = std::move(*file);
  record = std::move(read);
  return VELQUIN_OK;
}

// A picture that cannot be published costs only a shortfall, while a failing row or commit costs
// the whole import.
int32_t writeVideo(VideoRecord &record, sqlite3 *db) {
  if (db == nullptr) return VELQUIN_MISSING_ARGUMENT;
  sibling::TextCuts cuts;  // a tag value past the bound is stored cut
  // The files' final names first, so that the rows name files that are
  // there; the guard takes them away again unless every row was written.
  sibling::WrittenFiles written;
  // Dropping the thumbnail here both skips its row below and makes the answer a partial one.
  if (record.thumbnail && !record.thumbnail->file.publish(written)) record.thumbnail.reset();
  std::vector<std::optional<std::string>> keyFrameUris(record.chapters.size());
  for (std::size_t i = 0; i < record.keyFrames.size() && i < keyFrameUris.size(); ++i) {
    std::optional<sibling::StagedFile> &frame = record.keyFrames[i];
    if (frame && frame->publish(written)) keyFrameUris[i] = frame->finalPath();
    else if (frame)
      record.keyFramesShort = true;
  }

  // The Videos row first: the insert trigger on Chapters looks for it.
  const std::string &id = record.id;
  // Declared after `written`, the savepoint is destroyed first on a failing return, before the
  // file guard.
  sibling::Savepoint savepoint(db, "velquin_video_import");
  if (!savepoint.opened()) return VELQUIN_DB_FAILURE;
  bool stored = insertVideoRow(db, id, record.facts) && insertVideoExtraInfoRow(db, id, record.facts, record.file);
  for (std::size_t i = 0; stored && i < record.chapters.size(); ++i)
    stored = insertChapterRow(db, id, record.chapters[i], keyFrameUris[i]);
  for (std::size_t i = 0; stored && i < record.summaries.size(); ++i)
    stored = insertSummaryRow(db, id, record.summaries[i]);
  if (stored && record.thumbnail) stored = sibling::insertThumbnailRow(db, record.thumbnail->row);
  // The commit is tried only when every row went in, and the files are kept only once it
  // succeeded; kept earlier, they could outlive rows that were never stored.
  if (!stored || !savepoint.commit()) return VELQUIN_DB_FAILURE;
  written.keep();
  // Key frames left out by the deadline or by kMaxKeyFrames do not count as a shortfall here.
  bool whole = record.thumbnail && !record.sidecarShort && !record.keyFramesShort && !cuts.any();
  return whole ? VELQUIN_OK : VELQUIN_IMPORTED_PARTLY;
}

// Both arguments are tested before reading, so a null connection costs no probing and stages no
// files.
int32_t importVideo(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir, int32_t chosenSlot) {
  if (sibling::pathToImport(arguments, chosenSlot, VELQUIN_KIND_VIDEO) == nullptr || db == nullptr)
    return VELQUIN_MISSING_ARGUMENT;
  std::unique_ptr<VideoRecord> record;
  int32_t result = readVideo(arguments, thumbnailDir, record, chosenSlot);
  if (result != VELQUIN_OK) return result;
  return writeVideo(*record, db);
}

}  // namespace velquin::video
