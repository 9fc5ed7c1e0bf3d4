#include "audio_extractor/audio_import.h"

#include "audio_extractor/album_rows.h"
#include "audio_extractor/artwork.h"
#include "audio_extractor/asf_header.h"
#include "audio_extractor/atom_nesting.h"
#include "audio_extractor/audio_rows.h"
#include "audio_extractor/cached_savepoint.h"
#include "audio_extractor/companion_xml.h"
#include "audio_extractor/ffmpeg_fallback.h"
#include "audio_extractor/media_type.h"
#include "audio_extractor/mpeg_start.h"
#include "audio_extractor/tag_reader.h"
#include "media/classification.h"
#include "sibling_support/file_record.h"
#include "sibling_support/media_id.h"
#include "sibling_support/regular_file.h"
#include "sibling_support/text_bound.h"
#include "sibling_support/time_budget.h"

namespace velquin::audio {
namespace {

void derivePreference(AudioMetadata &m) {
  if (m.preference) return;
  for (const Rating &rating : m.ratings) {
    if (rating.percent) {
      m.preference = rating.percent;
      return;
    }
  }
}

// The album rows and, for an album without artwork, its artwork file.
bool writeAlbum(ImportState &state, const AudioRecord &record, WrittenArtwork &written) {
  StatementCache &statements = state.statements;
  const AudioMetadata &m = record.metadata;
  const char *path = record.path.c_str();
  AlbumRef album;
  if (!findOrCreateAlbum(statements, m, path, album)) return false;
  if (!album.hasArtwork && record.thumbnailDir) {
    if (auto picture = chooseArtwork(path, m.pictures, state.coverless, record.directoryModified)) {
      if (auto file = writeArtworkFile(*record.thumbnailDir, album.id, *picture, written)) {
        if (!setAlbumArtwork(statements, album.id, *file)) return false;
      }
    }
  }
  return insertAudioAlbumRow(statements, album.id, record.id, m.trackNo);
}

bool writeRows(ImportState &state, const AudioRecord &record, WrittenArtwork &written) {
  StatementCache &statements = state.statements;
  const std::string &id = record.id;
  const AudioMetadata &m = record.metadata;
  // Audios before AudioExtraInfo: the latter's insert check needs the parent.
  return insertAudioRow(statements, id, m) &&
         insertAudioExtraInfoRow(statements, id, record.file,
                                 audioMediaTypeOf(record.path.c_str(), record.contentMediaType)) &&
         insertGenreRows(statements, id, m) && insertRatingRows(statements, id, m) &&
         (!m.album || writeAlbum(state, record, written));
}

}  // namespace

int32_t importAudio(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir) {
  if (db == nullptr) return VELQUIN_MISSING_ARGUMENT;
  ImportState state(db);
  return importAudio(arguments, state, thumbnailDir);
}

int32_t importAudio(CommandArguments *arguments, ImportState &state, const char *thumbnailDir) {
  if (state.statements.db() == nullptr) return VELQUIN_MISSING_ARGUMENT;
  std::unique_ptr<AudioRecord> record;
  int32_t result = readAudio(arguments, thumbnailDir, record);
  if (result != VELQUIN_OK) return result;
  return writeAudio(*record, state);
}

int32_t readAudio(CommandArguments *arguments, const char *thumbnailDir, std::unique_ptr<AudioRecord> &record,
                  int32_t chosenSlot) {
  const char *path = sibling::pathToImport(arguments, chosenSlot, VELQUIN_KIND_AUDIO);
  if (path == nullptr) return VELQUIN_MISSING_ARGUMENT;
  sibling::Deadline deadline(sibling::kImportBudget);
  std::optional<sibling::FileRecord> file = sibling::fileRecordOf(path);
  if (!file) return kAudioNotReadable;
  // A directory, a file without read permission, a FIFO, socket or device
  // is not imported at all; nothing here can block on one.
  std::optional<sibling::RegularFile> regular = sibling::RegularFile::open(path);
  if (!regular) return kAudioNotReadable;
  switch (measureAtomNesting(*regular, deadline)) {
    case AtomNesting::kFine: break;
    case AtomNesting::kTooDeep:
    case AtomNesting::kTooMany: return VELQUIN_REFUSED_STRUCTURE;
    case AtomNesting::kTimedOut: return VELQUIN_TIMED_OUT;
  }
  switch (checkAsfHeader(*regular, deadline)) {
    case AsfHeader::kFine: break;
    case AsfHeader::kImpossible:
    case AsfHeader::kTooMany: return VELQUIN_REFUSED_STRUCTURE;
    case AsfHeader::kTimedOut: return VELQUIN_TIMED_OUT;
  }
  if (checkMpegStart(*regular, path) == MpegStart::kNoFrame) return VELQUIN_REFUSED_STRUCTURE;
  TagReadOutcome outcome = readAudioFile(path, *regular, deadline);
  if (outcome.status == TagReadStatus::kRefused) return VELQUIN_REFUSED_STRUCTURE;
  if (outcome.status == TagReadStatus::kTimedOut) return VELQUIN_TIMED_OUT;

  auto read = std::make_unique<AudioRecord>();
  bool readTags = outcome.status == TagReadStatus::kRead;
  read->shortfall = !readTags || !outcome.reading.hasAudioProperties;
  if (readTags) read->metadata = std::move(outcome.reading.metadata);
  AudioMetadata &metadata = read->metadata;
  // The formats TagLib does not read, for a host with the extended lists.
  // So are the text chunks of AIFF files (NAME, AUTH, ...), which TagLib
  // passes over: FFmpeg fills what TagLib left empty.
  if (activeFormatLists() == FormatLists::Extended) {
    // Typed by what the file holds (an MP3 named ".wav" is audio/mpeg).
    if (readTags) read->contentMediaType = outcome.reading.contentMediaType;
    if (read->shortfall && fillFromFfmpeg(path, deadline, metadata))
      read->shortfall = false;
    else if (!metadata.title && regular->readAt(0, 4) == "FORM")
      (void)fillFromFfmpeg(path, deadline, metadata);
  }
  if (const char *companion = sibling::firstPathEndingWith(arguments, ".xml")) {
    if (!applyCompanion(companion, metadata)) read->shortfall = true;
  }
  derivePreference(metadata);
  keepChosenPicture(metadata.pictures);
  // Drawing an id costs a system call: done here, on the reading thread.
  read->id = sibling::newMediaId();
  read->path = path;
  read->file = std::move(*file);
  if (thumbnailDir != nullptr) {
    read->thumbnailDir = thumbnailDir;
    if (metadata.pictures.empty()) read->directoryModified = directoryTimeOf(path);
  }
  record = std::move(read);
  return VELQUIN_OK;
}

int32_t writeAudio(const AudioRecord &record, ImportState &state) {
  if (state.statements.db() == nullptr) return VELQUIN_MISSING_ARGUMENT;
  sibling::TextCuts cuts;  // a tag value past the bound is stored cut
  WrittenArtwork written;
  // One savepoint around all of the file's rows. SQLite holds its journal
  // in memory up to 64 KiB only; a file whose rows touch more pages (a new
  // album, a page split) spills it to a temporary file, which then takes
  // every page of the later files of the transaction, a third of this
  // write's time. Only the connection's owner can keep it in memory
  // (PRAGMA temp_store=MEMORY). Going without the savepoint, with deletes
  // to take a failed file's rows back, left an index damaged under the
  // fault tests' SQLITE_BUSY.
  CachedSavepoint savepoint(state.statements);
  if (!savepoint.opened()) return VELQUIN_DB_FAILURE;
  if (!writeRows(state, record, written) || !savepoint.commit()) return VELQUIN_DB_FAILURE;
  written.keep();
  return record.shortfall || cuts.any() ? VELQUIN_IMPORTED_PARTLY : VELQUIN_OK;
}

}  // namespace velquin::audio
