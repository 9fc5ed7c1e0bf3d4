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
//   21  the file cannot be read: its status or its content cannot be had.
//       Nothing was written.
//
// Artwork that cannot be written leaves Albums.artwork NULL (a later track
// of the album may supply it) and does not change the result.
#ifndef VELQUIN_AUDIO_EXTRACTOR_AUDIO_IMPORT_H
#define VELQUIN_AUDIO_EXTRACTOR_AUDIO_IMPORT_H

#include <sqlite3.h>

#include <cstdint>

#include "audio_extractor/import_state.h"
#include "velquin.h"

namespace velquin::audio {

inline constexpr int32_t kAudioNotReadable = 21;

// Artwork goes to `thumbnailDir` (created when missing); a null directory
// means no artwork. Compiles its statements for this one import.
int32_t importAudio(CommandArguments *arguments, sqlite3 *db, const char *thumbnailDir);
// The same on the connection of `state`, compiling only the statements it
// does not hold yet.
int32_t importAudio(CommandArguments *arguments, ImportState &state, const char *thumbnailDir);

}  // namespace velquin::audio

#endif  // VELQUIN_AUDIO_EXTRACTOR_AUDIO_IMPORT_H
