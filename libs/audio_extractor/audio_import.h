// The import of one audio file: its Audios, AudioExtraInfo, Audio_Genres,
// Audio_Ratings and Audio_Album rows, its album (Albums, AlbumExtraInfo)
// and the album's artwork file, all inside one savepoint.
//
// The file is the first audio path of the argument vector that names a
// non-empty file (the framework passes over empty and missing files the
// same way), else the first audio path. The first ".xml" path of the vector,
// if any, is the companion (see companion_xml.h).
//
// Values stored: playLength in milliseconds and nrAudioChannels as decimal
// text, bitrate in bits per second, preference 0-100 (from the companion's
// rating, else the first tag rating that has a value, see ratings.h).
//
// Results:
//   0   imported.
//   20  imported with a shortfall: TagLib cannot read the file (no format
//       it knows opens it; the rows then hold the file facts alone and
//       whatever the companion gives), or it read the tags but no audio
//       properties (playLength, bitrate and nrAudioChannels NULL), or the
//       companion could not be read (the tags alone were stored).
//   11  no audio path in the argument vector, no connection, or memory is
//       short. Nothing was written.
//   15  a row could not be written; nothing was kept, no artwork file.
//   21  the file cannot be read: its status or its content cannot be had,
//       or it is no regular file (a FIFO, socket or device is never opened
//       so that it could block). Nothing was written.
//   23  VELQUIN_REFUSED_STRUCTURE: MP4 atoms or ID3v2 chapter frames nest
//       deeper than any real file's (32 levels), a crafted file meant to
//       exhaust the stack of TagLib's recursive readers; or an MP4 file
//       holds more than a million atoms (atom_nesting.h); or an ASF header
//       declares objects or attributes that it cannot hold, or more than
//       any real file has (asf_header.h), which TagLib would read past the
//       end of the file at a kilobyte an attribute; or an ID3v2 tag holds
//       more frames than any real file's (16384), which TagLib would keep
//       at 500 bytes a frame (bounded_stream.h). It is refused before
//       TagLib reads it (atom_nesting.h, asf_header.h, bounded_stream.h).
//       Nothing was written.
//   24  VELQUIN_TIMED_OUT: reading the file took longer than the budget.
//       Nothing was written: tags read in part would be stored as if whole.
//
// Time budget: kImportBudget (sibling_support/time_budget.h, 10 s) for one
// import, reading included; TagLib reads through a stream that answers
// nothing once it has passed (bounded_stream.h), so the import returns soon
// after. Real files take milliseconds; a gigabyte without tags or frames
// ("truncate -s 1G x.mp3") is what meets it.
//
// Embedded pictures and cover files beside the track count as artwork only
// up to kLargestArtworkBytes (artwork.h, 32 MB); a larger one is not copied
// and the track is imported without artwork from it.
//
// The ".xml" companion is read only when it is a regular file (a FIFO
// given as the companion counts as unreadable: 20).
//
// Artwork that cannot be written leaves Albums.artwork NULL (a later track
// of the album may supply it) and does not change the result.
#ifndef VELQUIN_AUDIO_EXTRACTOR_AUDIO_IMPORT_H
#define VELQUIN_AUDIO_EXTRACTOR_AUDIO_IMPORT_H

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "audio_extractor/audio_metadata.h"
#include "audio_extractor/import_state.h"
#include "sibling_support/file_record.h"
#include "sibling_support/import_record.h"
#include "velquin.h"

namespace velquin::audio {

inline constexpr int32_t kAudioNotReadable = 21;

// Artwork goes to `thumbnailDir` (created when missing); a null directory
// means no artwork. Compiles its statements for this one import.
int32_t importAudio(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir);
// The same on the connection of `state`, compiling only the statements it
// does not hold yet.
int32_t importAudio(CommandArguments *arguments, ImportState &state, const char *thumbnailDir);

// What the read half learns of one track. Its artwork is the album's, and
// whether the album needs any is known only from the database: the record
// keeps the one embedded picture that would be chosen, and the write half
// writes the artwork file when the album has none yet (once per album, as
// the one-call import does).
struct AudioRecord : VelquinImportRecord {
  AudioRecord() : VelquinImportRecord(VELQUIN_KIND_AUDIO) {}
  std::string id;
  std::string path;
  sibling::FileRecord file;
  AudioMetadata metadata;
  const char *contentMediaType = nullptr;  // level 2: the content's type (a static text)
  bool shortfall = false;
  std::optional<std::string> thumbnailDir;  // none: no artwork
  // Without an embedded picture: the time of the track's directory, read
  // here, so that the write looks for a cover file there without a stat.
  std::optional<std::filesystem::file_time_type> directoryModified;
};

// Touches no connection and keeps no state; safe on any thread. 0 and the
// record, or the import's failure (11, 21, 23, 24).
int32_t readAudio(CommandArguments *arguments, const char *thumbnailDir, std::unique_ptr<AudioRecord> &record,
                  int32_t chosenSlot = 0);
// The rows through the connection of `state` (0, 20 or 15, as the import
// answers).
int32_t writeAudio(const AudioRecord &record, ImportState &state);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_AUDIO_IMPORT_H
